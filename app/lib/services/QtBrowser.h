#pragma once
// Opens web addresses in the desktop's browser. Only http and https: story links and the game's
// pages are web pages, and nothing else (files, other programs' schemes) is opened from the game.
#include <string>

#include "platform/Services.h"

namespace parlevo::app {

class QtBrowser final : public platform::Browser {
public:
    void open(const std::string& url) override;
    // Whether open() would hand the address to the desktop.
    static bool isWebAddress(const std::string& url);
};

}  // namespace parlevo::app
