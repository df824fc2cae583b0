// Small ports for the operating-system services the run needs besides the
// file system: the clipboard, message boxes, pending-event processing and the
// clock. Texts are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tandrel::platform {

// Message-box styles and answers, with the values the window system uses.
inline constexpr int kMbOk = 0;
inline constexpr int kMbAbortRetryIgnore = 2;
inline constexpr int kMbYesNo = 4;
inline constexpr int kMbIconInformation = 64;

inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerAbort = 3;
inline constexpr int kAnswerRetry = 4;
inline constexpr int kAnswerIgnore = 5;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows a modal box and returns the answer. `title` nullopt means the
  // application's default title; an empty string is an empty title.
  virtual int ShowMessage(std::string_view prompt, int style,
                          const std::optional<std::string>& title) = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool Clear() = 0;
  // Replaces the clipboard's contents with plain text (CR LF line ends kept).
  virtual bool SetText(std::string_view text) = 0;
};

class EventPump {
 public:
  virtual ~EventPump() = default;
  // Handles whatever events are pending (a STOP click among them) and returns.
  virtual void ProcessPendingEvents() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The current date as "yyyy/mm/dd " with the system's date separator and
  // one blank at the end.
  virtual std::string DateText() = 0;
  // The current time of day in the system's time format (hours, minutes, seconds).
  virtual std::string TimeText() = 0;
};

}  // namespace tandrel::platform
