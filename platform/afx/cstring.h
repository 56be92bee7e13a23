// The class library's string: UTF-8 text that converts to a C string.
#pragma once

#include <string>
#include <string_view>

#include "platform/ole/types.h"

class CString {
 public:
  CString() = default;
  CString(LPCTSTR text) : text_(text ? text : "") {}  // NOLINT: converts like the class library's
  CString(std::string text) : text_(std::move(text)) {}  // NOLINT
  operator LPCTSTR() const { return text_.c_str(); }  // NOLINT
  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  const std::string& str() const { return text_; }
  CString& operator+=(std::string_view more) {
    text_ += more;
    return *this;
  }
  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
  friend bool operator==(const CString& a, LPCTSTR b) { return a.text_ == (b ? b : ""); }

 private:
  std::string text_;
};
