#pragma once

#include "lookup_combo_box.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Connects the main window to a folder with the ERP schema ERPDB and selects a company,
// through its controls, as a user would.
inline void connectAndSelectCompany(QWidget& window, const QString& connectIdentifier,
                                    const QString& company) {
    window.findChild<QLineEdit*>(QStringLiteral("edDatabase"))->setText(connectIdentifier);
    window.findChild<QLineEdit*>(QStringLiteral("edtBaseQuendal"))
        ->setText(QStringLiteral("ERPDB"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btConectar")), Qt::LeftButton);
    auto* combo = window.findChild<LookupComboBox*>(QStringLiteral("comboEmpresa"));
    emit combo->activated(combo->findText(company));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btnSelEmpresa")),
                      Qt::LeftButton);
}
