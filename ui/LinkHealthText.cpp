/*
 * Puts a reading of the link's health into words: a short text for the status bar's panel, and a
 * longer hint for the one case that asks something of the operator. Both functions depend on the
 * reading alone and give an empty string when there is nothing to say.
 */
#include "ui/LinkHealthText.h"

#include <QCoreApplication>

namespace kabinvox::ui {

// A state without words of its own leaves the switch and reaches the empty string at the end.
QString LinkHealthText(const serial::LinkReading& reading) {
    switch (reading.state) {
        case serial::LinkState::Idle:
            break;
        case serial::LinkState::Answering:
            return QCoreApplication::translate("LinkHealth", "Блок отвечает");
        case serial::LinkState::Refusing:
            return QCoreApplication::translate("LinkHealth", "Блок отвечает только Err");
        case serial::LinkState::Silent:
            // The count is read only where the reading holds one: 12 gives "Нет ответа от блока
            // (12 с)", none gives the same words without brackets.
            if (reading.silentSeconds)
                return QCoreApplication::translate("LinkHealth", "Нет ответа от блока (%1 с)")
                    .arg(*reading.silentSeconds);
            return QCoreApplication::translate("LinkHealth", "Нет ответа от блока");
        case serial::LinkState::Lost:
            // The order decides which text wins: an attempt in progress comes before the other
            // device, and the plain wait is what remains.
            if (reading.opening)
                return QCoreApplication::translate("LinkHealth", "Порт потерян — подключение…");
            if (reading.anotherDevice)
                return QCoreApplication::translate("LinkHealth",
                                                   "Порт ведёт к другому устройству (%1 с)")
                    .arg(reading.retrySeconds);
            return QCoreApplication::translate("LinkHealth", "Порт потерян — ожидание (%1 с)")
                .arg(reading.retrySeconds);
        case serial::LinkState::Trying:
            return QCoreApplication::translate("LinkHealth", "Порт потерян — проверка");
    }
    return {};
}

QString LinkHealthHint(const serial::LinkReading& reading) {
    if (reading.state != serial::LinkState::Lost || !reading.anotherDevice) return {};
    return QCoreApplication::translate(
        "LinkHealth",
        "Под этим именем порта теперь другое устройство, и попытки переподключиться его не "
        "трогают. Нажмите «Соединить», чтобы подключиться к нему.");
}

}  // namespace kabinvox::ui
