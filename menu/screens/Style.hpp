/*
 * Holds the menu's Qt style sheets as compile-time string constants, one per kind of widget. Most
 * sheets set a font on everything they reach. They then choose a text, border or background colour
 * by the value of a dynamic property: state (normal, hovered, selected, warning, error, running,
 * stopped), set or active. A property value that no rule names leaves only the unconditional rule
 * in force.
 */
#pragma once

// The menu's literal style sheets. Widgets take their look from these alone; item widgets
// change it only through the dynamic properties the sheets select on ("state", "set", "active").
namespace Style {
// The universal selector gives every widget under whatever this sheet is set on a black
// background, unless a more specific rule overrides it.
inline constexpr const char* Application = "*{ background-color: black}";
inline constexpr const char* PresetText = "*{ font-family: RobotoLight; font-size: 17px; color: #FFFFFF;}";
// Same text as PresetText, plus a rounded two-pixel border.
inline constexpr const char* PresetFramedText = "*{ font-family: RobotoLight; font-size: 17px; color: "
                                                "#FFFFFF;border:2px solid grey; border-radius: 5px;}";
// The icon sheets choose colour only for normal and hovered; a selected icon gets no colour rule
// from this sheet.
inline constexpr const char* SaveIcon = "*{ font-family: FontAwesome; font-size: 15px}*[state=\"normal\"]{   "
                                        "color: #FFFFFF}*[state=\"hovered\"]{  color: #2d96e9}";
inline constexpr const char* BottomText =
    "*{ font-family: RobotoLight; font-size: 19px}*[state=\"normal\"]{   "
    "color: #FFFFFF}*[state=\"hovered\"]{  color: #2d96e9}";
inline constexpr const char* BackIcon = "*{ font-family: FontAwesome; font-size: 20px}*[state=\"normal\"]{   "
                                        "color: #FFFFFF}*[state=\"hovered\"]{  color: #2d96e9}";
inline constexpr const char* Title = "*{ font-family: RobotoBold; font-size: 19px; color: #FFFFFF}";
inline constexpr const char* TitleRule = "*{ color: #363636}";
// Makes the scroll bar a narrow track with a visible handle, and blanks the arrow buttons and page
// areas so only the handle stands out against the track.
inline constexpr const char* ScrollBar = "QScrollBar{ border: 1px solid #2a2a2a; background: #2a2a2a; "
                                         "max-width: 6px}QScrollBar::handle{ background: "
                                         "#5e5e5e}QScrollBar::add-line{ background: "
                                         "none}QScrollBar::sub-line{ background: none}QScrollBar::add-page{ "
                                         "background: none}QScrollBar::sub-page{ background: none}";
inline constexpr const char* SliderTrack = "*{ background-color: #464646}";
// All three states set the same background, so changing the state does not change how the bar
// looks.
inline constexpr const char* SliderBar = "*{ border: 0px}*[state=\"normal\"]{   background-color: "
                                         "#44da6e}*[state=\"hovered\"]{  background-color: "
                                         "#44da6e}*[state=\"selected\"]{ background-color: #44da6e}";
// MenuRowIcon and ValueRowIcon differ only in font size. Their normal colour is the same black as
// the Application sheet's background.
inline constexpr const char* MenuRowIcon =
    "*{ font-family: FontAwesome; font-size: 15px}*[state=\"normal\"]{  "
    "color: #000000}*[state=\"hovered\"]{ color: #2d96e9}";
inline constexpr const char* ValueRowIcon =
    "*{ font-family: FontAwesome; font-size: 6px}*[state=\"normal\"]{  "
    "color: #000000}*[state=\"hovered\"]{ color: #2d96e9}";
inline constexpr const char* RowCaption =
    "*{ font-family: RobotoMedium; font-size: 19px}*[state=\"normal\"]{  "
    "color: #FFFFFF}*[state=\"hovered\"]{ color: #2d96e9}";
// There is no normal rule: the unconditional colour holds for every state except hovered. The
// qproperty-alignment entry sets the label's alignment when the sheet is applied.
inline constexpr const char* HeadingCaption =
    "*{ font-family: RobotoBold; font-size: 19px; color: #AAAAAA; "
    "qproperty-alignment:AlignCenter}*[state=\"hovered\"]{ color: #2d96e9}";
inline constexpr const char* ValueLabel = "*{ font-family: RobotoLight; font-size: 17px; color: #FFFFFF}";
// Sets colour only, by state, and carries no font, so a widget with only this sheet keeps its own
// font.
inline constexpr const char* MeasurementStates = "*[state=\"normal\"]{  color: #FFFFFF}*[state=\"warning\"]{ "
                                                 "color: orange}*[state=\"error\"]{   color: red}";
// Uses running and stopped, values that none of the navigation sheets select on.
inline constexpr const char* PowerSupplyStates =
    "*[state=\"running\"]{ color: green }*[state=\"stopped\"]{ color: red }";
inline constexpr const char* DialogMessage = "*{ font-family: RobotoMedium; font-size: 19px; color: #FFFFFF}";
inline constexpr const char* StatusBox = "*{ font-family: RobotoMedium; font-size: 19px; color: #FFFFFF; "
                                         "background-color: #2c2c2c; border: 1px solid #2d96e9}";
inline constexpr const char* WarningIcon = "*{ font-family: FontAwesome; font-size: 15px; color: red}";
// Two unconditional rules set the text and the background. Hovered and selected share one border
// colour, while normal draws a black border.
inline constexpr const char* WheelBox = "*{ font-family: RobotoLight; font-size: 19px; color: #FFFFFF}*{ "
                                        "background-color: #2c2c2c}*[state=\"normal\"]{ "
                                        "  border: 1px solid #000000}*[state=\"hovered\"]{  border: 1px "
                                        "solid #2d96e9}*[state=\"selected\"]{ border: "
                                        "1px solid #2d96e9}";
// Normal and hovered arrows share one colour; only the selected state changes it.
inline constexpr const char* WheelArrow = "*{ font-family: FontAwesome; font-size: 15px}*[state=\"normal\"]{ "
                                          "  color: #000000}*[state=\"hovered\"]{  "
                                          "color: #000000}*[state=\"selected\"]{ color: #2d96e9}";
inline constexpr const char* WheelFixedText = "*{ font-family: RobotoLight; font-size: 19px; color: #FFFFFF}";
// The rule naming both state and set is more specific than the plain state rule, so a normal
// caption with set true takes the third colour. A hovered caption ignores set.
inline constexpr const char* ChoiceCaption =
    "*{ font-family: RobotoMedium; font-size: 19px}*[state=\"normal\"]{  color: "
    "#FFFFFF}*[state=\"hovered\"]{ "
    "color: #2d96e9}*[state=\"normal\"][set=\"true\"]{ color: #44da6e}";
inline constexpr const char* ChoiceMarker =
    "*{ font-family: FontAwesome; font-size: 15px}*[state=\"normal\"]{  color: #000000}*[state=\"hovered\"]{ "
    "color: #2d96e9}*[state=\"normal\"][set=\"true\"]{ color: #44da6e}";
inline constexpr const char* SliderBigIcon = "*{ font-family: FontAwesome; font-size: 30px; color: #FFFFFF}";
inline constexpr const char* SliderSmallIcon =
    "*{ font-family: FontAwesome; font-size: 20px; color: #FFFFFF}";
inline constexpr const char* SliderText = "*{ font-family: RobotoMedium; font-size: 17px; color: #FFFFFF}";
// Same as WheelArrow except for the 17px font.
inline constexpr const char* EdidWheelArrow =
    "*{ font-family: FontAwesome; font-size: 17px}*[state=\"normal\"]{   color: "
    "#000000}*[state=\"hovered\"]{  "
    "color: #000000}*[state=\"selected\"]{ color: #2d96e9}";
// Identical to WheelBox except for the 17px font size.
inline constexpr const char* EdidWheelBox = "*{ font-family: RobotoLight; font-size: 17px; color: #FFFFFF}*{ "
                                            "background-color: #2c2c2c}*[state=\"normal\"]{ "
                                            "  border: 1px solid #000000}*[state=\"hovered\"]{  border: 1px "
                                            "solid #2d96e9}*[state=\"selected\"]{ border: "
                                            "1px solid #2d96e9}";
// Active true gives the same colour as the base rule. Only active false greys the icon, and an
// unset property keeps the base colour.
inline constexpr const char* PortStatusIcon =
    "*{ font-family: FontAwesome; font-size: 15px; color: "
    "#FFFFFF}*[active=\"true\"]{  color: #FFFFFF}*[active=\"false\"]{ "
    "color: grey}";
} // namespace Style
