#pragma once
// FormParts: what the pages' forms share when they build their controls.
#include <QString>
#include <QWidget>

class FormParts {
public:
    // A new control of `parent` with the object name the form gives it.
    template <typename T>
    static T* Named(QWidget* parent, const char* name)
    {
        T* widget = new T(parent);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    }
};
