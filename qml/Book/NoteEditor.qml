import QtQuick 2.15
import "../com"

// The note editor of the books screen: the full-page editor with the position field and the
// remark switch. The screen loads it and hears its save and close requests as signals.
Item {
    id: holder

    property alias popup: edit_note_popup

    signal submitted
    signal cancelled

    MyEditorPopup {
        id: edit_note_popup
        objectName: "edit_note_popup"
        first_field_enable: true
        function submit() {
            holder.submitted()
        }
        function cancel() {
            holder.cancelled()
        }
    }
}
