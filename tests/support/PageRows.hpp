#pragma once

#include <QString>
#include <QStringList>

#include "core/Qx3Property.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/ScreenData.hpp"

// What a data page shows, for tests that check rows by caption.

// The property's choices, each once: every suite of a test program sets the catalogue up again,
// which appends the same choices once more.
inline QStringList choicesOf(Qx3Property* property)
{
    QStringList choices = property->choices();
    choices.removeDuplicates();
    return choices;
}

// The shown rows as "caption: choice|choice", the choices of the row's property.
inline QStringList shownRows(ScreenData* page)
{
    QStringList rows;
    for (DataLine* row : page->entries()) {
        if (!row->captionLabel()->isHidden()) {
            rows.append(row->caption() + QStringLiteral(": ") +
                        choicesOf(row->boundProperty()).join(QLatin1Char('|')));
        }
    }
    return rows;
}

// The shown row with the caption, or null.
inline DataLine* shownRow(ScreenData* page, const QString& caption)
{
    for (DataLine* row : page->entries()) {
        if (row->caption() == caption && !row->captionLabel()->isHidden()) {
            return row;
        }
    }
    return nullptr;
}
