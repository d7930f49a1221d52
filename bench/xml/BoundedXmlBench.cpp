// boundedxml_bench [--sizes 1,4,16,32] [--rounds R] [--shape attribute|comment|list] [--with-poco]
//
// The time Veltra::BoundedXmlParser::Parse takes for documents of the given sizes in MiB
// (default 1, 4, 16 and 32: the largest answer a client takes in), R rounds each (default
// 3, the median printed), for three shapes of document:
//   (a) one long token: an element whose one attribute value is the whole size,
//   (b) one long comment and one long text node of half the size each,
//   (c) a file list of that size (entries of a name, a size and a SHA-256, as the update
//       servers send them): many short tokens.
// --shape runs only the shape whose name holds the word.
// With --with-poco, the same documents go through what the reader did before, POCO's SAX
// parser for the depth check and POCO's DOM parser for the document (both hand the
// document to expat 4 KiB at a time), once each: on long tokens that takes minutes.
#include "vlavcommon/BoundedXmlParser.h"

#include <Poco/DOM/DOMParser.h>
#include <Poco/SAX/DefaultHandler.h>
#include <Poco/SAX/SAXParser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t MiB = 1 << 20;

std::string LongAttribute(std::size_t bytes)
{
    return "<list><file name=\"" + std::string(bytes, 'a') + "\"/></list>";
}

std::string LongCommentAndText(std::size_t bytes)
{
    return "<list><!--" + std::string(bytes / 2, 'c') + "--><file>" + std::string(bytes / 2, 't') + "</file></list>";
}

std::string FileList(std::size_t bytes)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><filelist>\n";
    const std::string sha(64, 'f');
    for (unsigned i = 0; text.size() < bytes; ++i)
        text += "<file name=\"signatures-" + std::to_string(i) + ".vdb\"><size>" + std::to_string(4096 + i) +
                "</size><sha>" + sha + "</sha></file>\n";
    return text + "</filelist></root>\n";
}

double Seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What Parse did before: POCO's SAX parser counting the depth, then POCO's DOM parser.
void PocoParse(const std::string& text)
{
    Poco::XML::SAXParser check;
    Poco::XML::DefaultHandler nothing;
    check.setContentHandler(&nothing);
    check.parseString(text);
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(text);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::size_t> sizes{1, 4, 16, 32};
    int rounds = 3;
    bool withPoco = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::istringstream list(argv[++i]);
            for (std::string size; std::getline(list, size, ',');)
                sizes.push_back(std::strtoul(size.c_str(), nullptr, 10));
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--shape" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--with-poco") {
            withPoco = true;
        } else {
            std::cerr << "usage: boundedxml_bench [--sizes 1,4,16,32] [--rounds R] [--shape attribute|comment|list] "
                         "[--with-poco]"
                      << std::endl;
            return 64;
        }
    }
    const struct {
        const char* name;
        std::string (*make)(std::size_t);
    } shapes[] = {{"one long attribute", LongAttribute},
                  {"long comment and text", LongCommentAndText},
                  {"file list", FileList}};
    std::printf("%-22s %8s %14s%s\n", "document", "MiB", "Parse, s", withPoco ? "   POCO's parsers, s" : "");
    for (const auto& shape : shapes) {
        if (std::string(shape.name).find(only) == std::string::npos)
            continue;
        for (const std::size_t size : sizes) {
            const std::string text = shape.make(size * MiB);
            std::vector<double> times;
            for (int round = 0; round < rounds; ++round)
                times.push_back(Seconds([&] { Veltra::BoundedXmlParser::Parse(text); }));
            std::printf("%-22s %8zu %14.3f", shape.name, size, Median(times));
            if (withPoco)
                std::printf(" %19.3f", Seconds([&] { PocoParse(text); }));
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
