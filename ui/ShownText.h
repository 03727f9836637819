#pragma once
// A text that a lower layer marks for people (protocol/ShownText.h), in the window's language;
// those layers keep the Russian source.

#include <QCoreApplication>
#include <QString>
#include <string>
#include <string_view>

namespace kabinvox::ui {

inline QString ShownText(const char* context, std::string_view source) {
    return QCoreApplication::translate(context, std::string(source).c_str());
}

}  // namespace kabinvox::ui
