#pragma once
// What the pages' forms built in code share: a control with its object name (the name
// tests and style sheets find it by) and a row of controls closed by a stretch.
#include <QHBoxLayout>
#include <QWidget>

#include <initializer_list>

namespace FormParts {

template <class W>
W* Named(QWidget* parent, const char* name)
{
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

inline QHBoxLayout* Row(std::initializer_list<QWidget*> widgets)
{
    auto* layout = new QHBoxLayout;
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    layout->addStretch();
    return layout;
}

} // namespace FormParts
