#include "NameEditDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string_view>

#include "ControlIds.h"
#include "DialogUnits.h"
#include "RecordQString.h"
#include "wire/RecordText.h"

CNameEditDialog::CNameEditDialog(char* field, std::size_t fieldSize, const Texts& texts,
                                 Qt::WindowFlags flags, QWidget* parent)
    : QDialog(parent, flags),
      m_nameEdit(new QLineEdit(this)),
      m_field(field),
      m_fieldSize(fieldSize) {
    setWindowTitle(texts.caption);
    // Modal to its window only: the tray icon's window stays usable, so that its menu's
    // Quit still works while the dialog is open.
    setWindowModality(Qt::WindowModal);

    auto* label = new QLabel(texts.label, this);
    label->setObjectName(ctl_id::ObjectName(texts.labelId));
    label->setBuddy(m_nameEdit);
    m_nameEdit->setObjectName(ctl_id::ObjectName(texts.editId));
    m_nameEdit->setAccessibleName(texts.editAccessibleName);
    // 220 pixels in the templates' own font; more in a larger one.
    m_nameEdit->setMinimumWidth(DialogUnits(font()).X(147));

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(ctl_id::ObjectName(ctl_id::kOk));
    // Named as shown, so that a user of speech control can say what they see.
    ok->setAccessibleName(tr("OK"));
    ok->setAccessibleDescription(texts.okDescription);
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(ctl_id::ObjectName(ctl_id::kCancel));
    cancel->setAccessibleName(texts.cancelAccessibleName);
    connect(ok, &QPushButton::clicked, this, &CNameEditDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CNameEditDialog::reject);

    auto* fields = new QHBoxLayout;
    fields->addWidget(label);
    fields->addWidget(m_nameEdit, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

int CNameEditDialog::DoModal() {
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CNameEditDialog::OnInitDialog() {
    m_Name = FieldQString(m_field, m_fieldSize);
    m_nameEdit->setText(m_Name);
    m_nameEdit->selectAll();
    m_nameEdit->setFocus();
}

void CNameEditDialog::OnOK() {
    m_Name = m_nameEdit->text();
    const QByteArray bytes = m_Name.toUtf8();
    // Longer text is cut, not refused; an empty text stores an empty name.
    StoreName(m_field, m_fieldSize, std::string_view(bytes.constData(), bytes.size()));
    QDialog::accept();
}
