#pragma once

// Builds a control tree from an XML layout: a `Window` element (window attributes and `Font`
// elements) around one root control. Tags that are not standard controls go to the callback.

#include <string_view>

#include "platform/toolkit/Control.h"

namespace platform::toolkit {

class CPaintManagerUI;

class IDialogBuilderCallback {
  public:
    // A control for `tagName`, or null when the tag is not one of the caller's.
    virtual CControlUI* CreateControl(const char* tagName) = 0;

  protected:
    ~IDialogBuilderCallback() = default;
};

class CDialogBuilder {
  public:
    // The layout resource (id, type) of the program's resource table. Returns the root control
    // (owned by the caller until attached) or null when the resource is missing or not a layout.
    static CControlUI* Create(int id, std::string_view type, IDialogBuilderCallback* callback,
                              CPaintManagerUI* manager);
    // The same from layout text.
    static CControlUI* CreateFromXml(std::string_view xml, IDialogBuilderCallback* callback,
                                     CPaintManagerUI* manager);
};

// A standard control for a tag of the dialect (case-sensitive), or null.
CControlUI* CreateStandardControl(std::string_view tag);

}  // namespace platform::toolkit
