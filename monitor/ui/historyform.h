#pragma once

#include "monitor/calls/callhistory.h"

#include <QDialog>

class QTableWidget;

// The call history window "着信履歴": the logged calls newest first, with the caller's name;
// a double click opens the lookup page for the row's number.
class THistryForm : public QDialog {
    Q_OBJECT
public:
    THistryForm(const QList<HistoryRow>& rows, QWidget* parent = nullptr);

    QTableWidget* StringGrid1 = nullptr;

    void StringGrid1DblClick();
};
