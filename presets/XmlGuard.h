#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace mlx
{
// True when the bytes open a 17th level of nested elements. Comments, CDATA and
// quoted attribute values are skipped, and the depth never drops below zero, so
// neither can hide real nesting from the count.
bool xmlNestingTooDeep (const void* data, size_t size);

// True when the bytes carry a document type or entity declaration: the parser
// would expand inline entities without bound.
bool xmlDeclaresEntities (const void* data, size_t size);

// Parses UTF-8 XML after both guards; null when a guard rejects it or it is not XML.
std::unique_ptr<juce::XmlElement> parseGuardedXml (const void* data, size_t size);
} // namespace mlx
