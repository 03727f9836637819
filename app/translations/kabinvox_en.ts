<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>Form</name>
    <message>
        <source>Время разговора. Одиночный &lt;click&gt; - обнуление, двойной - установка таймера на  (Макс. время разговора -10 сек.)</source>
        <translation>Talk time. Click to reset to 0:00; double-click to set it 10 s before the maximum.</translation>
    </message>
    <message>
        <source>Включить индикатор</source>
        <translation>Start meter</translation>
    </message>
    <message>
        <source>Выключить индикатор</source>
        <translation>Stop meter</translation>
    </message>
    <message>
        <source>ВОДИТЕЛЬ</source>
        <translation>DRIVER</translation>
    </message>
    <message>
        <source>Установите флажок при наличии трубки водителя</source>
        <translation>Tick when the driver&apos;s handset is fitted</translation>
    </message>
    <message>
        <source>Громкость динамика</source>
        <translation>Speaker volume</translation>
    </message>
    <message>
        <source> Громкость трубки</source>
        <translation>Handset volume</translation>
    </message>
    <message>
        <source>ПАССАЖИР</source>
        <translation>PASSENGER</translation>
    </message>
    <message>
        <source>Установите флажок при наличии трубки пассажира</source>
        <translation>Tick when the passenger&apos;s handset is fitted</translation>
    </message>
    <message>
        <source> Громкость динамика</source>
        <translation>Speaker volume</translation>
    </message>
    <message>
        <source>Громкость трубки</source>
        <translation>Handset volume</translation>
    </message>
    <message>
        <source>Соединить</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Разъединить</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Индикатор вкл/выкл состояния цепи &quot;MUTE&quot;</source>
        <translation>Lit while the &quot;MUTE&quot; line is on</translation>
    </message>
    <message>
        <source>Ручное управление эл. цепью &quot;MUTE&quot;</source>
        <translation>Switch the &quot;MUTE&quot; line by hand</translation>
    </message>
    <message>
        <source>Перегрузка усилителя динамиков</source>
        <translation>Speaker amplifier overload</translation>
    </message>
    <message>
        <source>Кликнуть для сброса</source>
        <translation>Click to reset</translation>
    </message>
    <message>
        <source>Сброс</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Сброс индикатора перегрузки/КЗ усилителя динамиков</source>
        <translation>Reset the speaker amplifier&apos;s overload/short-circuit indication</translation>
    </message>
    <message>
        <source>Макс. время</source>
        <translation>Max. talk</translation>
    </message>
    <message>
        <source>Максимальное время разговора 1 .. 30мин.</source>
        <translation>Maximum talk time: 1–30 min</translation>
    </message>
    <message>
        <source>разговора</source>
        <translation>time, min</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Устройство</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Store</translation>
    </message>
    <message>
        <source>Запомнить настройки в устройстве</source>
        <translation>Store the settings in the unit</translation>
    </message>
    <message>
        <source>Режим:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>Время разговора:</source>
        <translation>Talk time:</translation>
    </message>
    <message>
        <source>Трубка присутствует в системе</source>
        <translation>Handset fitted</translation>
    </message>
    <message>
        <source>Индикатор нажатия кнопки</source>
        <translation>Lit while the button is pressed</translation>
    </message>
    <message>
        <source>Кнопка нажата</source>
        <translation>Button pressed</translation>
    </message>
    <message>
        <source>Индикатор поднятия трубки</source>
        <translation>Lit while the handset is lifted</translation>
    </message>
    <message>
        <source>Трубка поднята</source>
        <translation>Handset lifted</translation>
    </message>
    <message>
        <source>Громкость приема</source>
        <translation>Receive volume</translation>
    </message>
    <message>
        <source>Уровень сигнала микрофона</source>
        <translation>Microphone level</translation>
    </message>
    <message>
        <source>Уровень сигнала микрофона. Кликните для включения</source>
        <translation>Microphone level. Click to start the meter</translation>
    </message>
    <message>
        <source>ОТЛАДКА: вых. буфер</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>ОТЛАДКА: вх. буфер парсера</source>
        <translation>Received (raw)</translation>
    </message>
    <message>
        <source>Ошибки</source>
        <translation>Malformed lines</translation>
    </message>
    <message>
        <source>Отладка</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>Показать или скрыть отладку (%1). Панели стоят справа: на небольшом экране сдвиньте окно влево или прокрутите его вбок</source>
        <translation>Show or hide the debug view (%1). Its panes lie to the right: on a small screen, drag the window left or scroll it sideways</translation>
    </message>
</context>
<context>
    <name>LinkHealth</name>
    <message>
        <source>Блок отвечает</source>
        <translation>Unit responding</translation>
    </message>
    <message>
        <source>Нет ответа от блока (%1 с)</source>
        <translation>No answer from the unit (%1 s)</translation>
    </message>
    <message>
        <source>Нет ответа от блока</source>
        <translation>No answer from the unit</translation>
    </message>
    <message>
        <source>Порт потерян — ожидание (%1 с)</source>
        <translation>Port lost — retrying in %1 s</translation>
    </message>
    <message>
        <source>Порт потерян — проверка</source>
        <translation>Port lost — retrying</translation>
    </message>
    <message>
        <source>Блок отвечает только Err</source>
        <translation>The unit answers Err only</translation>
    </message>
</context>
<context>
    <name>Mode</name>
    <message>
        <source>Ожидание</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>Разговор:  грмк. св. - грмк. св.</source>
        <translation>Talk: speaker – speaker</translation>
    </message>
    <message>
        <source>Разговор: громк. св. - трубка</source>
        <translation>Talk: speaker – handset</translation>
    </message>
    <message>
        <source>Разговор: трубка - громк. св.</source>
        <translation>Talk: handset – speaker</translation>
    </message>
    <message>
        <source>Разговор: трубка - трубка</source>
        <translation>Talk: handset – handset</translation>
    </message>
    <message>
        <source>Вызов: кнопка водителя</source>
        <translation>Call: driver&apos;s button</translation>
    </message>
    <message>
        <source>Вызов кнопка пассажира</source>
        <translation>Call: passenger&apos;s button</translation>
    </message>
    <message>
        <source>Вызов трубка водителя</source>
        <translation>Call: driver&apos;s handset</translation>
    </message>
    <message>
        <source>Вызов трубка пассажира</source>
        <translation>Call: passenger&apos;s handset</translation>
    </message>
    <message>
        <source>Энергосбережение</source>
        <translation>Power saving</translation>
    </message>
</context>
<context>
    <name>PortError</name>
    <message>
        <source>Ошибка отрытия порта </source>
        <translation>Cannot open port </translation>
    </message>
    <message>
        <source>Нет такого устройства.</source>
        <translation>The port does not exist.</translation>
    </message>
    <message>
        <source>Нет доступа к порту. Пользователь должен входить в группу dialout: sudo usermod -aG dialout $USER, затем войти в систему заново.</source>
        <translation>No access to the port. The user must be in the dialout group: sudo usermod -aG dialout $USER, then log in again.</translation>
    </message>
    <message>
        <source>Порт занят другой программой.</source>
        <translation>The port is in use by another program.</translation>
    </message>
    <message>
        <source>Устройство не является последовательным портом.</source>
        <translation>The device is not a serial port.</translation>
    </message>
    <message>
        <source>Порт не принимает скорость 115200 бод.</source>
        <translation>The port does not support 115200 baud.</translation>
    </message>
</context>
<context>
    <name>kabinvox::app::PanelApp</name>
    <message>
        <source>Не удалось сохранить настройки в файл %1</source>
        <translation>Cannot save the settings to the file %1</translation>
    </message>
</context>
<context>
    <name>kabinvox::ui::DebugPane</name>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Выделить всё</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>Сохранить в файл…</source>
        <translation>Save to File…</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>kabinvox::ui::DebugView</name>
    <message>
        <source>Записывать обмен в файл…</source>
        <translation>Record Traffic to File…</translation>
    </message>
    <message numerus="yes">
        <source>… %n строк пропущено</source>
        <translation>
            <numerusform>… %n line skipped</numerusform>
            <numerusform>… %n lines skipped</numerusform>
        </translation>
    </message>
    <message>
        <source>Запись не удалась: %1: %2</source>
        <translation>Recording failed: %1: %2</translation>
    </message>
    <message>
        <source>Сохранить в файл</source>
        <translation>Save to File</translation>
    </message>
    <message>
        <source>Не удалось сохранить файл %1</source>
        <translation>Cannot save the file %1</translation>
    </message>
    <message>
        <source>Записывать обмен в файл</source>
        <translation>Record Traffic to File</translation>
    </message>
</context>
<context>
    <name>kabinvox::ui::TfmScale</name>
    <message>
        <source>Введите целое число от 1 до 30</source>
        <translation>Enter a whole number from 1 to 30</translation>
    </message>
    <message>
        <source>«%1» — не целое число</source>
        <translation>“%1” is not a whole number</translation>
    </message>
</context>
</TS>
