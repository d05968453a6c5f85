#pragma once
// The program's string table (id -> text, compiled in from resources/strings/strings.json) and the
// loader that gives a designed window its texts from it.
//
// A window that uses the loader is designed with numbers in place of texts. The numbers stand in:
//   - the window's dynamic property "tag" (its caption);
//   - a QLabel's "tag"; a menu's title or a menu item's text; a QRadioButton's text;
//   - a tab's data (QTabBar::tabData) or, in a QTabWidget, the page's "tag", and the tab's tool tip;
//   - a tool-bar button's tool tip; a status-bar panel's tool tip and (for a QLabel panel) its text;
//   - a QComboBox's item texts; a QTreeWidget's or QTableWidget's header item's Qt::UserRole data;
//   - for other controls (buttons, check boxes, group boxes, ...) their "tag" and their tool tip,
//     read leniently: the number a text begins with.
// Every other reading is strict: the whole text is the number. A label that shows a picture keeps it.
#include <QString>
#include <optional>

class QWidget;

// The text with identifier `id`, or nullopt when the table has none.
std::optional<QString> FindResString(int id);
// The text with identifier `id`, or the empty text when the table has none.
QString LoadResString(int id);

// Replaces the numbers of `form` and its controls by texts of the string table. Every assignment is
// tried on its own: a number the table lacks, or a property that holds no number, leaves the designed
// text as it is. Never reports anything.
void LoadFormResources(QWidget* form);

// The two readings of a property's text as a string identifier (16-bit, halves rounded to even).
// Strict: the whole text (locale-aware) is the number; nullopt for an empty or non-numeric text.
std::optional<int> StrictResId(const QString& text);
// Lenient: the number the text begins with (point decimal); nullopt unless it is above 0.
std::optional<int> LenientResId(const QString& text);
