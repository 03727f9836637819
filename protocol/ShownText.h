#pragma once
// A mark on a text that people read, for the window's translation tool to find. It stands for
// the text itself, so the layers below the window keep their Russian texts as they are; the
// context names the group the translation files them under.

#define KABINVOX_SHOWN_TEXT(context, text) text
