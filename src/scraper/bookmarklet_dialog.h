#pragma once

#include <chrono>
#include <functional>

class QObject;
class QPushButton;
class QWidget;

namespace pellmoor::scraper {

// How long the copy button says "Copied to clipboard" after each click.
inline constexpr std::chrono::milliseconds COPY_CAPTION_RESTORE_DELAY{2000};

// Calls `task` once, `delay` from now, unless `context` is destroyed first.
// Tests pass one that runs on a clock of their own.
using SingleShot =
    std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> task)>;

// The event loop's precise timer, so a caption lasts its full delay.
void precise_single_shot(std::chrono::milliseconds delay, QObject* context, std::function<void()> task);

// Builds the bookmarklet setup dialog over `owner`, shows it with the
// application's input grab and returns at once. The dialog deletes itself
// when closed; each call builds a new one.
QWidget* show_bookmarklet_modal(QWidget* owner,
                                std::chrono::milliseconds caption_restore_delay = COPY_CAPTION_RESTORE_DELAY,
                                SingleShot single_shot = precise_single_shot);

// The copy button's command: puts the export bookmarklet on the clipboard,
// whatever the code box holds now, and shows "Copied to clipboard" on
// `copy_btn` until `caption_restore_delay` after this click. Every click
// schedules its own restore through `single_shot`, bound to the button's life.
void copy_to_clipboard(QPushButton* copy_btn, std::chrono::milliseconds caption_restore_delay,
                       const SingleShot& single_shot = precise_single_shot);

}  // namespace pellmoor::scraper
