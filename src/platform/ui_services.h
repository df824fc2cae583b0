// Ports of the operating-system services that only the main window needs: the
// text-measuring surface for path fitting, the window manager (system menu,
// z-order, screen resolution, ending the program) and the shell's folder
// browser. Message boxes are shared with the engine (services.h). Texts are
// UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tandrel::platform {

// A hidden drawing surface with the labels' face, used to shorten paths the
// way the platform's text drawing does with a path ellipsis.
class TextFitter {
 public:
  virtual ~TextFitter() = default;
  // Sets the size of the surface's font; face, weight and character set stay.
  virtual void SetFontSize(double points) = 0;
  // Height of `sample` in the surface's current font, in pixels.
  virtual double TextHeight(std::string_view sample) = 0;
  // Width of `text` on one line in the surface's current font, in pixels.
  virtual int TextWidth(std::string_view text) = 0;
  // Draws `text` into the box (0, 0, width, height) with a single line and a
  // path ellipsis, and returns the text as it would be shown.
  virtual std::string FitToWidth(std::string_view text, int width, int height) = 0;
};

class WindowManager {
 public:
  virtual ~WindowManager() = default;
  // Grays the Close item of the window's system menu (keeping its text) so
  // that the close box, Alt+F4 and the menu cannot close the window.
  virtual void DisableCloseCommand() = 0;
  // Puts the window above all non-topmost windows, or back among them. The
  // window keeps its place and size.
  virtual void SetTopmost(bool topmost) = 0;
  // The screen's twips (1/1440 inch) per pixel, horizontally and vertically.
  virtual double TwipsPerPixelX() const = 0;
  virtual double TwipsPerPixelY() const = 0;
  // Unloads the window and ends the program at once.
  virtual void EndProgram() = 0;
};

class FolderDialog {
 public:
  virtual ~FolderDialog() = default;
  // Shows the shell's folder browser, modal to the main window, with `prompt`
  // above its tree and `preselect` selected when it opens (nothing when empty
  // or when the shell cannot find it). Returns the chosen folder's path as the
  // shell gives it (no trailing separator except on a drive root), or an empty
  // text when the user cancelled or chose an item without a file-system path.
  virtual std::string BrowseForFolderFrom(std::string_view preselect, std::string_view prompt) = 0;
};

// What the results window asks of the shell: the file manager, the standard
// save dialog, and writing the saved report.
class ResultsShell {
 public:
  virtual ~ResultsShell() = default;
  // Opens the folder that holds `path` in the file manager, with the file
  // (or folder) at `path` selected. False when the shell could not.
  virtual bool ShowInFolder(std::string_view path) = 0;
  // The standard save dialog, modal to the window, offering `suggested_name`
  // for a text file. The chosen full path, or empty when cancelled.
  virtual std::string AskSavePath(std::string_view suggested_name) = 0;
  // Creates or replaces the file at `path` with `bytes`. False, with the
  // system's words in `error`, when it could not be written whole.
  virtual bool WriteFile(std::string_view path, std::string_view bytes, std::string& error) = 0;
};

}  // namespace tandrel::platform
