#pragma once

class QApplication;
class QString;

namespace pellmoor::scraper {

struct ButtonColors;

// The application-wide dark look with a blue accent: style, palette and the
// rules every widget gets unless the window styles it itself.
void apply_dark_theme(QApplication& application);

// The style sheets of the window's own widgets, in the palette's colours.

// The main window and its root widget, behind the sidebar and the cards.
QString window_background_style();
QString root_background_style();
// A heading tab of the log card: the chosen one in the text colour with a green rule.
QString page_tab_style();
// The sidebar's buttons: make_button's rules in `colors`, the text on the left.
QString sidebar_button_style(const ButtonColors& colors);
// The desktop style draws a check box dark on dark; a filled green box reads as on.
QString check_box_style();
// The run's progress: a thin green bar in a darker track.
QString progress_bar_style();

}  // namespace pellmoor::scraper
