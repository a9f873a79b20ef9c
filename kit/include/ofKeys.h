#pragma once
// Key codes handed to ofBaseApp::keyPressed and keyReleased: a printable key arrives as
// its character (as typed, so '?' and '{' come through), the others as these.
enum ofKey {
    OF_KEY_BACKSPACE = 8,
    OF_KEY_TAB = 9,
    OF_KEY_RETURN = 13,
    OF_KEY_ESC = 27,
    OF_KEY_DEL = 127,

    OF_KEY_MODIFIER = 0x0100,
    OF_KEY_F1 = 1 | OF_KEY_MODIFIER,
    OF_KEY_F2 = 2 | OF_KEY_MODIFIER,
    OF_KEY_F3 = 3 | OF_KEY_MODIFIER,
    OF_KEY_F4 = 4 | OF_KEY_MODIFIER,
    OF_KEY_F5 = 5 | OF_KEY_MODIFIER,
    OF_KEY_F6 = 6 | OF_KEY_MODIFIER,
    OF_KEY_F7 = 7 | OF_KEY_MODIFIER,
    OF_KEY_F8 = 8 | OF_KEY_MODIFIER,
    OF_KEY_F9 = 9 | OF_KEY_MODIFIER,
    OF_KEY_F10 = 10 | OF_KEY_MODIFIER,
    OF_KEY_F11 = 11 | OF_KEY_MODIFIER,
    OF_KEY_F12 = 12 | OF_KEY_MODIFIER,
    OF_KEY_LEFT = 100 | OF_KEY_MODIFIER,
    OF_KEY_UP = 101 | OF_KEY_MODIFIER,
    OF_KEY_RIGHT = 102 | OF_KEY_MODIFIER,
    OF_KEY_DOWN = 103 | OF_KEY_MODIFIER,
    OF_KEY_PAGE_UP = 104 | OF_KEY_MODIFIER,
    OF_KEY_PAGE_DOWN = 105 | OF_KEY_MODIFIER,
    OF_KEY_HOME = 106 | OF_KEY_MODIFIER,
    OF_KEY_END = 107 | OF_KEY_MODIFIER,
    OF_KEY_INSERT = 108 | OF_KEY_MODIFIER,
};
