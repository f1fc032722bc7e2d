#pragma once
// The page's query (?autoplay&levels=2&seed=7, &fast for a bot that plays
// as fast as the browser can, drawing a frame now and then, ?tour and
// &demo-adverts for Skater Tour) as session options. The
// page hands it over as command-line words (--autoplay --levels 2 --seed 7);
// a word that is not understood, or a number out of range, is reported and
// left at its default.
#include <string>
#include <vector>

#include "app/skater/session_options.h"

struct BrowserOptions {
    SessionOptions session;
    bool fast = false;
    std::vector<std::string> problems;  // one line each
};

BrowserOptions ParseBrowserOptions(const std::vector<std::string>& words);
