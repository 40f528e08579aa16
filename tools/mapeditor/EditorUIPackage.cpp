// The built-in description of the editor's UI package "MapUI": the views of the
// dialogs with the children the dialogs use, for runs that load no package of their own.
#include "tools/mapeditor/EditorDialogs.h"

namespace MapEditor::UI {

// Returns the package as JSON in a string literal, so the pointer stays valid for the whole run
// and must not be freed. Child names and kinds here are a contract with the dialogs: they look
// children up by path and cast to the type they expect, so a renamed child and one of another kind
// both come back as null. A path follows the nesting: "bg/btn_close" resolves in ConfirmPanel,
// where "btn_close" sits inside "bg", but not in GridsPanel, which has no "bg". Each list dialog
// needs "n1", "n2" and the list "n3".
const char* EditorUI::PackageText() {
    // A raw string spares the JSON quotes from escaping, but a closing parenthesis followed
    // directly by a double quote inside the text would end it early. The "item" of a list names
    // another component of this same package, "ListButton" or "IconButton", so renaming either
    // means changing the lists too. The combo "n11" starts at index -1, outside its three entries,
    // so none is preselected, while the check buttons "n13" to "n16" start selected. The combo
    // entries are not ASCII, and JSON expects UTF-8, so the file's encoding must be kept.
    return R"({"name":"MapUI","components":[
{"name":"root","width":1080,"height":1920,"children":[{"name":"bg","type":"loader","visible":false}]},
{"name":"txt_red","children":[{"type":"text","name":"txt"}]},
{"name":"txt_scroll","children":[{"type":"text","name":"txt"}]},
{"name":"txt_gridgroup","children":[{"type":"text","name":"txt"}]},
{"name":"ListButton","extension":"button","children":[{"type":"text","name":"title"}]},
{"name":"IconButton","extension":"button","children":[{"type":"loader","name":"loader"},{"type":"text","name":"name"},{"type":"text","name":"id"}]},
{"name":"MainPanel","children":[
  {"type":"button","name":"n0"},{"type":"button","name":"n1"},{"type":"button","name":"n2"},{"type":"button","name":"n3"},
  {"type":"button","name":"n4"},{"type":"button","name":"n5"},{"type":"loader","name":"n6"},{"type":"button","name":"n7"},
  {"type":"button","name":"n8"},{"type":"button","name":"n9"},{"type":"button","name":"n10"},
  {"type":"combo","name":"n11","items":["地表","地块组","物品"],"selectedIndex":-1},
  {"type":"button","name":"n12"},
  {"type":"button","name":"n13","mode":"check","selected":true},{"type":"button","name":"n14","mode":"check","selected":true},
  {"type":"button","name":"n15","mode":"check","selected":true},{"type":"button","name":"n16","mode":"check","selected":true},
  {"type":"text","name":"n17"},{"type":"button","name":"n18"},{"type":"text","name":"n19"},{"type":"text","name":"n21"}]},
{"name":"GridsPanel","children":[{"type":"button","name":"n1"},{"type":"button","name":"n2"},{"type":"list","name":"n3","item":"IconButton"}]},
{"name":"GridgroupsPanel","children":[{"type":"button","name":"n1"},{"type":"button","name":"n2"},{"type":"list","name":"n3","item":"ListButton"}]},
{"name":"ItemTypesPanel","children":[
  {"name":"bg","children":[{"type":"button","name":"btn_close"},{"type":"text","name":"title"}]},
  {"type":"button","name":"n1"},{"type":"button","name":"n2"},{"type":"list","name":"n3","item":"ListButton"}]},
{"name":"ItemsPanel","children":[{"type":"button","name":"n1"},{"type":"button","name":"n2"},{"type":"list","name":"n3","item":"IconButton"}]},
{"name":"ListsPanel","children":[
  {"name":"bg","children":[{"type":"button","name":"btn_close"},{"type":"text","name":"title"}]},
  {"type":"button","name":"n1"},{"type":"button","name":"n2"},{"type":"list","name":"n3","item":"ListButton"}]},
{"name":"PicturesPanel","children":[{"type":"button","name":"n1"},{"type":"button","name":"n2"},{"type":"list","name":"n3","item":"IconButton"}]},
{"name":"PropsPanel","children":[
  {"name":"bg","children":[{"type":"button","name":"btn_close"},{"type":"text","name":"title"}]},
  {"name":"n1","children":[{"type":"input","name":"txt"}]},{"name":"n3","children":[{"type":"input","name":"txt"}]},
  {"name":"n5","children":[{"type":"input","name":"txt"}]},{"name":"n7","children":[{"type":"input","name":"txt"}]},
  {"type":"button","name":"n12","children":[{"type":"text","name":"title"}]},{"type":"button","name":"n13"}]},
{"name":"OtherPanel","children":[{"type":"button","name":"n0"},{"type":"button","name":"n1"}]},
{"name":"ConfirmPanel","children":[
  {"name":"bg","children":[{"type":"button","name":"btn_close"},{"type":"text","name":"title"}]},
  {"type":"text","name":"txt"},{"type":"button","name":"n2"},{"type":"button","name":"n3"}]},
{"name":"MsgPanel","children":[
  {"name":"bg","children":[{"type":"button","name":"btn_close"},{"type":"text","name":"title"}]},
  {"type":"text","name":"txt"},{"type":"button","name":"n2"}]}
]})";
}

}  // namespace MapEditor::UI
