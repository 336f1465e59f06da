// Workbooks read and written: cells named as a spreadsheet names them, and a reader that takes
// any bytes, damaged at random, without crashing: it reads them or refuses them in words.
#include "workbook_files.h"

#include <QBuffer>
#include <QTest>

#include <random>

class TestWorkbookFiles : public QObject {
    Q_OBJECT
private slots:
    void cellNames_data();
    void cellNames();
    void writtenCellsReadBack();
    void damagedBytesAreReadOrRefused();
};

void TestWorkbookFiles::cellNames_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::newRow("a cell") << "Equivalencias" << qint64(7) << 1 << "Equivalencias!B7";
    QTest::newRow("past Z") << "Hoja1" << qint64(2) << 26 << "Hoja1!AA2";
    QTest::newRow("past ZZ") << "Hoja1" << qint64(2) << 702 << "Hoja1!AAA2";
    QTest::newRow("a whole row") << "Equivalencias" << qint64(4) << -1 << "Equivalencias!4:4";
    QTest::newRow("a name with a blank") << "Mis datos" << qint64(1) << 0 << "'Mis datos'!A1";
    QTest::newRow("a name with a quote") << "Año's" << qint64(3) << 2 << "'Año''s'!C3";
}

void TestWorkbookFiles::cellNames() {
    QFETCH(QString, sheet);
    QFETCH(qint64, row);
    QFETCH(int, column);
    QFETCH(QString, name);
    QCOMPARE(Workbook::cellName(sheet, row, column), name);
}

namespace {

QByteArray smallWorkbook() {
    Workbook::XlsxTable table(QStringLiteral("Equivalencias"),
                              {QStringLiteral("codigo_otro_sistema"),
                               QStringLiteral("codigo_quendal"), QStringLiteral("nombre")});
    for (int i = 0; i < 40; ++i)
        table.addRow({QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), qlonglong(i * 7),
                      QStringLiteral("Ñandutí %1").arg(i)});
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    table.write(out);
    return bytes;
}

Workbook::Sheet read(QByteArray bytes) {
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    return Workbook::readSheet(in, Workbook::FileFormat::Xlsx);
}

} // namespace

void TestWorkbookFiles::writtenCellsReadBack() {
    // Text cells keep their leading zeros and accents; numbers come without ".0"; the rows
    // are numbered as the spreadsheet shows them.
    const Workbook::Sheet sheet = read(smallWorkbook());
    QCOMPARE(sheet.name, QString("Equivalencias"));
    QCOMPARE(sheet.rows.size(), size_t(41));
    QCOMPARE(sheet.rows.at(0).fields,
             QList<QByteArray>({"codigo_otro_sistema", "codigo_quendal", "nombre"}));
    QCOMPARE(sheet.rows.at(6).number, qint64(7));
    QCOMPARE(sheet.rows.at(6).fields, QList<QByteArray>({"005", "35", "Ñandutí 5"}));
}

void TestWorkbookFiles::damagedBytesAreReadOrRefused() {
    // Seeded damage: bytes changed, cut, or repeated. Each reading ends with rows or with the
    // reader's Spanish refusal; anything else (a crash, another exception) fails the test.
    const QByteArray good = smallWorkbook();
    std::mt19937 random(20261214);
    const auto below = [&random](qsizetype limit) {
        return std::uniform_int_distribution<qsizetype>(0, limit - 1)(random);
    };
    int refused = 0;
    for (int round = 0; round < 600; ++round) {
        QByteArray bytes = good;
        switch (round % 3) {
        case 0:
            for (int i = 0; i < 1 + round % 8; ++i)
                bytes[below(bytes.size())] = char(below(256));
            break;
        case 1:
            bytes.truncate(below(bytes.size()));
            break;
        default: {
            const qsizetype at = below(bytes.size());
            bytes.insert(at, bytes.mid(below(bytes.size()), 1 + below(64)));
        }
        }
        try {
            read(bytes);
        } catch (const Error& error) {
            QVERIFY2(error.message().startsWith(QStringLiteral("El archivo no es un libro")) ||
                         error.message().startsWith(QStringLiteral("No se lee el libro")) ||
                         error.message().startsWith(QStringLiteral("El libro no tiene")),
                     qPrintable(error.message()));
            ++refused;
        }
    }
    // Most damage is found; a byte changed inside a text is not damage a reader can see.
    QVERIFY2(refused > 300, qPrintable(QString::number(refused)));
}

QTEST_GUILESS_MAIN(TestWorkbookFiles)
#include "tst_workbook_files.moc"
