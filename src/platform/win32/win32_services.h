// The clipboard, message boxes and clock on the wide Windows calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace tandrel::platform::win32 {

class Win32Clock : public Clock {
 public:
  // yyyy, the user's date separator, MM, the separator, dd, one blank.
  std::string DateText() override;
  // The time in the user's time format.
  std::string TimeText() override;
};

// The date picture for GetDateFormat with `separator` as literal text.
std::wstring DatePicture(std::wstring_view separator);

class Win32Clipboard : public Clipboard {
 public:
  Win32Clipboard() = default;
  Win32Clipboard(const Win32Clipboard&) = delete;
  Win32Clipboard& operator=(const Win32Clipboard&) = delete;
  ~Win32Clipboard() override;

  // The window that owns the clipboard's contents (an HWND). Without one a
  // hidden message-only window of this object's own is used.
  void SetOwnerWindow(void* owner) { owner_ = owner; }

  bool Clear() override;
  bool SetText(std::string_view text) override;

 private:
  bool Open();
  void* Owner();

  void* owner_ = nullptr;
  void* own_window_ = nullptr;
};

class Win32MessageBoxes : public MessageBoxes {
 public:
  explicit Win32MessageBoxes(std::string default_title = "Tandrel")
      : default_title_(std::move(default_title)) {}

  // The window the boxes belong to (an HWND); none by default.
  void SetOwnerWindow(void* owner) { owner_ = owner; }

  // A box that cannot be shown answers as its safest button would: Ignore for
  // Abort/Retry/Ignore (the file is left alone), No for Yes/No, else OK.
  int ShowMessage(std::string_view prompt, int style,
                  const std::optional<std::string>& title) override;

 private:
  std::string default_title_;
  void* owner_ = nullptr;
};

}  // namespace tandrel::platform::win32
