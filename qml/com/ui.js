// The theme: every size, colour and font family of the screens, and nothing else.
//
// Use: `import "../com/ui.js" as UI` (or "ui.js" inside com/), then `color: UI.c_text`,
// `font.family: UI.font_family`, `font.pointSize: UI.ui_font_pk`. No QML file outside this one
// writes a colour literal ("#rrggbb", Qt.rgba, a colour name) or a font family; the test
// "qml_theme" fails on one. Add the name here, grouped with its kind, and read it from there.
// Widths that hold text are not here: take them from the text's implicitWidth (or TextMetrics)
// plus a padding from here, so they follow the font the desktop gives.
//
// A shared script: it runs once for the whole engine, not once for every object that imports
// it, so it reads the facade through the "Host" singleton rather than the "$app" property.
.pragma library
.import Vesperly 1.0 as V

var platform = V.Host.getPlatform()
var win = platform === 0

function pick(normal, windows) {
    return win ? windows : normal
}

// Fonts. The desktop's default family when it is an installed one; when it is an alias
// ("Sans Serif") or a family the machine lacks, the first installed of the common desktop sans
// families. CJK letters fall back to the CJK font installed with it (fonts-wqy-microhei).
var font_aliases = ["Sans Serif", "sans-serif", "Sans", "Serif", "serif", "Monospace", "monospace"]
var font_sans = ["Noto Sans", "DejaVu Sans", "Cantarell", "Ubuntu", "Liberation Sans",
                 "Droid Sans", "WenQuanYi Micro Hei"]

function installedFamily(preferred, installed) {
    if (installed.indexOf(preferred) >= 0 && font_aliases.indexOf(preferred) < 0)
        return preferred
    for (var i = 0; i < font_sans.length; i++) {
        if (installed.indexOf(font_sans[i]) >= 0)
            return font_sans[i]
    }
    return preferred
}

var font_family = installedFamily(Qt.application.font.family, Qt.fontFamilies())

// Sizes (point sizes for fonts), spacings. Windows gets a denser set.
var nav_width = 70
var main_st_height = pick(0, 24)
var nav_btn_imp_font_size = pick(25, 20)
var nav_btn_more_font_size = pick(25, 20)
var book_edit_label_font_size = pick(16, 12)
var book_btn_view_font_size = pick(15, 11)
var book_btn_tag_font_size = pick(22, 14)
var book_btn_add_font_size = pick(25, 20)
var col_font_size = 16
var btn_font_size = pick(14, 11)
var total_font_size = pick(12, 10)
var date_font_size = pick(12, 10)
var note_font_size = pick(15, 12)
var detail_time_font_size = pick(13, 10)
var tag_off = pick(18, 22)
var about_label_font_size = pick(12, 10)
var my_feild_font_size = pick(12, 8)
var hint_font_size = pick(13, 11)
var tips_font_size = 15
var small_font_size = 10
var field_font_size = 16
var tag_count_font_size = 10
var tag_full_font_size = 16
var tag_simple_font_size = 11
var more_font_size = 12
var title_font_size = 30
var btn_text_font_size = 14
var ensure_font_size = 20
var title_btn_font_size = 15
var title_btn_big_font_size = 20
var ui_pk_list_margin = 10
var ui_pk_text_margin = 10
var ui_date_height = 20
// Room left and right of the date in its pill.
var ui_date_padding = 24
var ui_col_row_height = 30
// Gap between a folder's name and its count.
var ui_col_gap = 10
// The stroke area at the right end of a folder row.
var ui_col_stroke_width = 60
var ui_pk_cont_space = 15
var ui_separate_height = 1
// The round buttons over the item list, and the margin around them. The list keeps a column of
// this width free on its right, so no row's content lies under them.
var round_btn_size = 35
var round_btn_margin = 4
var round_btn_space = 10
var round_btn_lane = round_btn_size + 2 * round_btn_margin
var field_height = 40
// The book form's margin around its fields.
var book_form_padding = 12
// Book rows: the gap before the month pill, the count column, the book title's size.
var book_row_space = 10
var book_name_font_size = 16
var book_author_font_size = 12
// Note rows: the spacer around the day pill, the bar of the current row.
var note_date_space = 6
var note_text_margin = 40
var current_bar_width = 6
// The small sort and layout buttons at the top right of the notes.
var small_btn_size = 20
var field_line_height = 23
var tip_max_width = 320
// How long the pointer rests on a control before its tooltip shows (ms).
var tip_delay = 600
// The picture viewer's toolbar and its buttons.
var viewer_bar_height = 40
var viewer_btn_size = 30
var viewer_btn_padding = 8
var viewer_font_size = pick(12, 10)
// The least room around a picture fitted into the viewer.
var viewer_margin = 16
// The room of a prompt's panel around its field.
var popup_padding = 14
// The widest a menu grows to show its entries whole.
var menu_max_width = 480
// The most tags an item's menu offers besides the item's own.
var menu_max_tags = 20
var field_min_width = 320
var ui_font_pk = pick(15, 12)
var ui_font_pk_time = pick(11, 10)
var ui_line_height_pk = 1.2
var normal_font_size = pick(14, 12)
var title2_font_size = pick(12, 10)
var date_input_font_size = 12
// The editor: its bottom bar with the counter, and the room around its text.
var editor_bar_height = 18
var editor_padding = 10
// The settings popup: its width, the room around its content, the padding of its fields.
var about_width = 400
var about_margin = 10
var about_field_padding = 4
var about_row_space = 6
// The status area at the bottom of the page: its height, the room around its parts, the width of
// its progress bar, and how long a brief message stays (a base, a share per character, a cap).
var status_height = 28
var status_padding = 8
var status_bar_width = 120
var status_font_size = pick(11, 10)
var status_min_ms = 4000
var status_ms_per_char = 60
var status_max_ms = 12000

// Colours. Text on a background meets 4.5:1 contrast where users read it.
var c_none = "transparent"
var c_white = "#FFFFFF"
var c_black = "#000000"
var c_text = "#080808" // body text on white
var c_text_light = "#FFFFFF" // text on the dark panels and buttons
var c_muted = "#666666" // times and hints on white (5.7:1)
var c_placeholder = "#8A8A8A" // placeholders on the dark fields (4.6:1 on c_field_bg)
var c_side_bg = "#282828" // the folder side
var c_field_bg = "#222222"
var c_field_light_bg = "#FFFFFF"
var c_col_current = "#000000"
var c_col_count = "#A8A8A8"
var c_col_note = "#C9C9C9"
var c_col_line = "#686868"
var c_list_current = "#FBFBFB"
var c_separate = "#E8E8E8"
var c_pill_bg = "#000000"
var c_month_pill = "#D8D8D8" // the month pill over the books, black text on it
var c_remark = "#707070" // a reader's own remark on white (4.9:1), set apart from highlights
var c_round_btn = Qt.rgba(0, 0, 0, 0.9)
var c_btn = Qt.rgba(10 / 255, 10 / 255, 10 / 255, 0.8)
var c_btn_mask = Qt.rgba(100 / 255, 100 / 255, 100 / 255, 0.6)
var c_btn_pressed = "#D50023"
var c_danger = "#D50023"
var c_danger_mask = "#552233"
var c_tag_bg = "#1A1A1A" // a tag in the tag panel
var c_tag_panel_bg = "#3C3C3C" // the tag panel, the tags darker on it
var c_tag_selected_bg = "#FFFFFF"
var c_tag_selected_text = "#1A1A1A"
var c_tag_count = "#B0B0B0"
var c_tag_simple_bg = "#5C5C5C" // a tag under an item: white on it is 6.7:1
var c_overlay = Qt.rgba(0, 0, 0, 0.8)
var c_dim = Qt.rgba(0, 0, 0, 0.45) // the page behind a popup
var c_panel_bg = "#2B2B2B" // an opaque dark popup panel, white text on it
var c_panel_border = "#5A5A5A"
var c_popup_bg = "#FFFFFF" // the light panel behind a prompt
var c_popup_border = "#9A9A9A"
var c_panel_mask = Qt.rgba(100 / 255, 100 / 255, 100 / 255, 0.6)
var c_about_panel = "#565656"
var c_link = "#6767FF"
var c_selection = "#7887FF" // selected text in the detail view, white on it
var c_viewer_bg = "#141414" // the viewer's backdrop around the picture
var c_viewer_bar = "#262626" // the viewer's toolbar, white text on it
var c_viewer_gap = "#555555" // the line between the toolbar's groups
var c_viewer_backdrop = Qt.rgba(0, 0, 0, 0.75) // the main window behind an open viewer
var c_stroke = "#FF0000"
var c_nav_bg = "#383838"
var c_nav_line = "#484848"
var c_title_bg = "#181818"
var c_title_btn = "#9F9F9F"
var c_title_btn_mask = "#393939"
var c_title_btn_hover = "#6F6F6F"
var c_hotkey_idle = "#A0A0A0" // the hotkey while not being set (6.5:1 on c_field_bg)
var c_page_bg = "#FFFFFF"
var c_editor_line = "#ECECEC" // the position field's underline
var c_editor_selection = "#7887FF"
var c_counter = "#767676" // the editor's character counter on white (4.5:1)
var c_finder_bg = Qt.rgba(0, 0, 0, 0.5)
var c_notice = "#FFD479" // a note on the dark settings panel
var c_status_bg = "#303030" // the status area, white text on it
var c_status_error_bg = "#8E1020" // an error in the status area (white on it 8.6:1)
var c_status_action = "#FFD479" // the action of a message, on the status area
var c_status_action_bg = "#4A4A4A"
var ui_separate_color = c_separate
var ui_highlight_color = V.Host.getCfgVal("ui_highlight_color")
