#pragma once
// The page the browser view serves at "/": HTML, CSS and JavaScript in one, built into the
// program (the page fetches nothing else but the frames).
#include <string>

const std::string& browserPage();
