// A small modal dialog that edits one user-editable name field of a record copy owned by
// the caller: OK stores the text cut to the field, Cancel leaves the record as it was.
#pragma once

#include <QDialog>
#include <QString>
#include <cstddef>

#include "ControlIds.h"

class QLineEdit;

class CNameEditDialog : public QDialog {
    Q_OBJECT
public:
    // Results of DoModal; also the object names of the OK and Cancel buttons.
    enum { IDOK = ctl_id::kOk, IDCANCEL = ctl_id::kCancel };

    struct Texts {
        QString caption;
        QString label;
        int labelId;
        int editId;
        QString editAccessibleName;
        QString okDescription;  // the OK button is named by its text; this says what it does
        QString cancelAccessibleName;
    };

    // Runs the dialog modally; IDOK when it ended with OK, IDCANCEL otherwise.
    int DoModal();

    QString m_Name;

protected:
    CNameEditDialog(char* field, std::size_t fieldSize, const Texts& texts, Qt::WindowFlags flags,
                    QWidget* parent);

    virtual void OnInitDialog();
    virtual void OnOK();
    void accept() override { OnOK(); }

    QLineEdit* m_nameEdit;

private:
    char* m_field;
    std::size_t m_fieldSize;
};
