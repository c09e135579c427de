#pragma once

#include <QList>

// The five font files the menu registers, relative to its working directory, in the order of
// registration; a file that does not load gets the id -1 and is otherwise ignored.
namespace Fonts {
inline constexpr const char* Files[] = {
    "qt-base/font/Roboto-Bold-Velmo.ttf", "qt-base/font/Roboto-Medium-Velmo.ttf",
    "qt-base/font/Roboto-Regular-Velmo.ttf", "qt-base/font/Roboto-Light-Velmo.ttf",
    "qt-base/font/fontawesome-webfont.ttf"};

// Registers the five files with the application's font database; returns their ids in order.
QList<int> registerApplicationFonts();
} // namespace Fonts
