#pragma once
// The names under which this machine is known, sent with every token request.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace VELTRA {

// Removes repeated strings from [first, last) in place, keeping each distinct string at
// the position of its first occurrence (exact byte comparison); returns the new end.
template <typename Iterator>
Iterator uniquify(Iterator first, Iterator last)
{
    std::vector<Iterator> order;
    for (Iterator it = first; it != last; ++it)
        order.push_back(it);
    // Sorted by content, ties kept in position order, so the first of equal strings survives.
    std::stable_sort(order.begin(), order.end(), [](Iterator a, Iterator b) { return *a < *b; });
    order.erase(std::unique(order.begin(), order.end(), [](Iterator a, Iterator b) { return *a == *b; }),
                order.end());
    std::sort(order.begin(), order.end(),
              [first](Iterator a, Iterator b) { return std::distance(first, a) < std::distance(first, b); });
    Iterator out = first;
    for (Iterator keep : order) {
        if (out != keep)
            *out = std::move(*keep);
        ++out;
    }
    return out;
}

// The machine's node name, then the resolver's canonical name and aliases of this host,
// each once. When the resolver fails, the names found so far (usually the node name).
std::vector<std::string> getComputerNames();

} // namespace VELTRA
