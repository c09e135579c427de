#pragma once

#include <QString>

// The icon-font code points the screens draw. Each is one code point; the mute speaker is
// outside the icon font and comes from whichever installed font has it.
namespace Glyph {
inline constexpr char32_t Check = 0xF00C;
inline constexpr char32_t AngleDoubleLeft = 0xF100;
inline constexpr char32_t ChevronRight = 0xF054;
inline constexpr char32_t Circle = 0xF111;
inline constexpr char32_t ChevronUp = 0xF077;
inline constexpr char32_t ChevronDown = 0xF078;
inline constexpr char32_t CheckCircle = 0xF058;
inline constexpr char32_t CircleOutline = 0xF10C;
inline constexpr char32_t Sort = 0xF0DC;
inline constexpr char32_t ExclamationTriangle = 0xF071;
inline constexpr char32_t SunOutline = 0xF185;
inline constexpr char32_t VolumeDown = 0xF027;
inline constexpr char32_t VolumeUp = 0xF028;
inline constexpr char32_t Lock = 0xF023;
inline constexpr char32_t Plug = 0xF1E6;
inline constexpr char32_t Music = 0xF001;
inline constexpr char32_t Key = 0xF084;
inline constexpr char32_t EyeSlash = 0xF070;
inline constexpr char32_t Signal = 0xF012;
inline constexpr char32_t SpeakerMuted = 0x1F507;

// Every code point above, in the order listed, for the glyph sheet.
inline constexpr char32_t All[] = {Check,        AngleDoubleLeft,
                                   ChevronRight, Circle,
                                   ChevronUp,    ChevronDown,
                                   CheckCircle,  CircleOutline,
                                   Sort,         ExclamationTriangle,
                                   SunOutline,   VolumeDown,
                                   VolumeUp,     Lock,
                                   Plug,         Music,
                                   Key,          EyeSlash,
                                   Signal,       SpeakerMuted};

// The code point as a one-character text (two UTF-16 units above U+FFFF).
inline QString text(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}
} // namespace Glyph
