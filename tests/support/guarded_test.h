#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

#include <exception>

// A test object whose test functions (init and cleanup too) fail when an exception escapes
// them, instead of ending the program and losing every result after it: Qt Test finds and
// calls the functions through the object's meta-object, and this one calls each inside a
// guard.
template <class Test> class GuardedTest : public Test {
public:
    const QMetaObject* metaObject() const override { return &guardedMetaObject(); }

private:
    static const QMetaObject& guardedMetaObject() {
        static const QMetaObject guarded = [] {
            QMetaObject copy = Test::staticMetaObject;
            copy.d.static_metacall = &guardedCall;
            return copy;
        }();
        return guarded;
    }
    static void guardedCall(QObject* object, QMetaObject::Call call, int index, void** arguments) {
        try {
            Test::staticMetaObject.d.static_metacall(object, call, index, arguments);
        } catch (const std::exception& error) {
            QTest::qFail(QByteArray("an exception escaped the test: ") + error.what(), __FILE__,
                         __LINE__);
        } catch (...) {
            QTest::qFail("an exception of an unknown type escaped the test", __FILE__, __LINE__);
        }
    }
};

// Mains that run a test object so guarded: without an application, with a core application,
// and (gui_test_main.h) with the window's application.
#define QUENDAL_APPLESS_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char* argv[]) {                                                             \
        GuardedTest<TestClass> test;                                                               \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

#define QUENDAL_GUILESS_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char* argv[]) {                                                             \
        QCoreApplication application(argc, argv);                                                  \
        GuardedTest<TestClass> test;                                                               \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
