#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// What of the user's files the folders of this start cannot keep, and why: judged from
// the folders they are to go into, writing nothing. Favourites and settings go into the
// data folder itself, presets into their category's folder under "Presets".
struct UnkeptFiles
{
    juce::StringArray problems;            // "<folder>: <why>", a line per folder passed over or refusing them
    bool favouritesAndSettings = false;    // no data folder, or it takes no files
    juce::StringArray unsavedCategories;   // the categories whose presets cannot be saved, in list order

    bool all() const;
    bool none() const { return problems.isEmpty(); }
};

UnkeptFiles unkeptFiles();
} // namespace mlx
