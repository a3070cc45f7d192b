/*
 * Turns layout XML into a tree of controls. CreateFromXml parses the text, passes the Window
 * element's attributes and Font elements to the paint manager through ReadWindow, then builds the
 * first element child that yields a control. Build recurses depth-first, asking
 * CreateStandardControl first and the caller's callback only for tags it does not know. Create
 * looks the layout up in the resource table set on CPaintManagerUI and feeds its bytes to
 * CreateFromXml.
 */
#include "platform/toolkit/DialogBuilder.h"

#include <pugixml.hpp>

#include "platform/resources/Resources.h"
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/PaintManager.h"

namespace platform::toolkit {
namespace {

// Size and caption are set only when they parse, so a missing attribute keeps the manager's own
// value. Layering and shadow are always set, from whatever the attributes hold. Each Font child
// falls back to Arial at 12 and id -1 when its attributes are absent.
void ReadWindow(const pugi::xml_node& window, CPaintManagerUI* manager) {
    SIZE s;
    RECT r;
    if (ParseSize(window.attribute("size").value(), &s)) manager->SetInitSize(s);
    if (ParseRect(window.attribute("caption").value(), &r)) manager->SetCaptionRect(r);
    manager->SetLayered(ParseBool(window.attribute("bktrans").value()));
    RECT corner;
    ParseRect(window.attribute("shadowcorner").value(), &corner);
    manager->SetShadow(ParseBool(window.attribute("showshadow").value()),
                       window.attribute("shadowimage").value(), corner);
    for (pugi::xml_node font : window.children("Font")) {
        FontSpec spec;
        spec.name = font.attribute("name").as_string("Arial");
        spec.size = font.attribute("size").as_int(12);
        spec.bold = ParseBool(font.attribute("bold").value());
        manager->AddFont(font.attribute("id").as_int(-1), spec);
    }
}

// An unknown tag, neither standard nor the callback's, yields null, and its whole subtree is
// skipped. Attributes are applied in document order before any child is built. Only controls that
// answer the "Container" interface get children; child elements of any other control are ignored,
// and text or comment nodes are never built.
CControlUI* Build(const pugi::xml_node& node, IDialogBuilderCallback* callback) {
    CControlUI* control = CreateStandardControl(node.name());
    if (!control && callback) control = callback->CreateControl(node.name());
    if (!control) return nullptr;
    for (pugi::xml_attribute a : node.attributes()) control->SetAttribute(a.name(), a.value());
    if (auto* box = static_cast<CContainerUI*>(control->GetInterface("Container"))) {
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) continue;
            if (CControlUI* c = Build(child, callback)) box->Add(c);
        }
    }
    return control;
}

}  // namespace

CControlUI* CreateStandardControl(std::string_view tag) {
    if (tag == "Control") return new CControlUI;
    if (tag == "Label" || tag == "Text") return new CLabelUI;
    if (tag == "Button") return new CButtonUI;
    if (tag == "Option") return new COptionUI;
    if (tag == "Progress") return new CProgressUI;
    if (tag == "Slider") return new CSliderUI;
    if (tag == "RichEdit" || tag == "Edit") return new CRichEditUI;
    if (tag == "Container") return new CContainerUI;
    if (tag == "VerticalLayout") return new CVerticalLayoutUI;
    if (tag == "HorizontalLayout") return new CHorizontalLayoutUI;
    if (tag == "TileLayout") return new CTileLayoutUI;
    if (tag == "List") return new CListUI;
    if (tag == "ListContainerElement") return new CListContainerElementUI;
    return nullptr;
}

// The first element under Window other than Font that builds becomes the root, and later siblings
// are not read. Null when the text does not parse, has no Window element or no child builds.
CControlUI* CDialogBuilder::CreateFromXml(std::string_view xml, IDialogBuilderCallback* callback,
                                          CPaintManagerUI* manager) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return nullptr;
    pugi::xml_node window = doc.child("Window");
    if (!window) return nullptr;
    if (manager) ReadWindow(window, manager);
    for (pugi::xml_node child : window.children()) {
        if (child.type() != pugi::node_element || std::string_view(child.name()) == "Font") continue;
        if (CControlUI* root = Build(child, callback)) return root;
    }
    return nullptr;
}

CControlUI* CDialogBuilder::Create(int id, std::string_view type, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager) {
    // Null until SetResourceTable has been called.
    const resources::Table* table = CPaintManagerUI::GetResourceTable();
    if (!table) return nullptr;
    const resources::Resource* r = resources::Find(*table, type, id);
    // An empty resource counts as missing.
    if (!r || r->size == 0) return nullptr;
    return CreateFromXml(std::string_view(reinterpret_cast<const char*>(r->data), r->size), callback,
                         manager);
}

}  // namespace platform::toolkit
