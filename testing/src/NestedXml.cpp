/*
 * Builds an XML text nested to a chosen depth; depth 0 gives the inner text alone.
 */
#include "testing/NestedXml.h"

namespace VeltraTesting {

std::string NestedXml(int depth, const std::string& inner)
{
    std::string text;
    // Each level costs 3 characters to open and 4 to close.
    text.reserve(static_cast<std::size_t>(depth) * 7 + inner.size());
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

} // namespace VeltraTesting
