// Path fitting helpers: the fitting box of a label and a platform-free fitter
// that follows the platform's path-ellipsis rule where its drawing call is not
// available (and in tests).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/ui_services.h"

namespace tandrel::ui {

// Nearest integer, ties to the even one (independent of the FPU's mode).
int RoundHalfEven(double x);

// Width of the fitting box in pixels: the label's width in twips over the
// screen's twips per pixel, with a tenth left free.
int FittingBoxWidth(int width_twips, double twips_per_pixel);

// The path-ellipsis rule with widths from `measure` (pixels of a text): a
// text that fits stays; otherwise, when the part from the last backslash on
// fits together with "...", as much of the beginning as fits, "...", and that
// part; otherwise both ends around "..." in the middle. Never splits a
// character.
using MeasureText = std::function<int(std::string_view)>;
std::string FitPathByRule(std::string_view text, int width, const MeasureText& measure);

// Shortens paths by the path-ellipsis rule with estimated glyph widths: a
// full-width character is one em wide, an ASCII or half-width kana character
// half an em.
class FallbackTextFitter : public platform::TextFitter {
 public:
  explicit FallbackTextFitter(double pixels_per_inch = 96) : ppi_(pixels_per_inch) {}

  void SetFontSize(double points) override { points_ = points; }
  double TextHeight(std::string_view sample) override;
  int TextWidth(std::string_view text) override { return Measure(text); }
  std::string FitToWidth(std::string_view text, int width, int height) override;

  // Width of `text` in pixels at the current size.
  int Measure(std::string_view text) const;
  double points() const { return points_; }

 private:
  int Em() const;

  double ppi_;
  double points_ = 9;
};

}  // namespace tandrel::ui
