#pragma once

#include "lookup_combo_box.h"
#include "modulo_dados.h"
#include "schema_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Connects the main window to the fixture's schemas with the ERP schema ERPDB and selects a
// company, through its controls, as a user would; the module's session must then be on the
// engine the tests run on.
inline void connectAndSelectCompany(QWidget& window, TModuloDados& module,
                                    const QString& connectIdentifier, const QString& company) {
    window.findChild<QLineEdit*>(QStringLiteral("edDatabase"))->setText(connectIdentifier);
    window.findChild<QLineEdit*>(QStringLiteral("edtBaseQuendal"))
        ->setText(QStringLiteral("ERPDB"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btConectar")), Qt::LeftButton);
    if (module.isConectado())
        SchemaFixture::expectEngine(module.OSCadaSession.connection());
    auto* combo = window.findChild<LookupComboBox*>(QStringLiteral("comboEmpresa"));
    emit combo->activated(combo->findText(company));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btnSelEmpresa")),
                      Qt::LeftButton);
}
