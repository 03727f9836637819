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
        <source>Показать или скрыть отладку (%1). Панели открываются справа; у края экрана окно сдвигается влево и возвращается, когда отладка скрыта</source>
        <translation>Show or hide the debug view (%1). Its panes open to the right; at the screen&apos;s edge the window moves left, and back once the view is hidden</translation>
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
    <message>
        <source>Порт ведёт к другому устройству (%1 с)</source>
        <translation>The port leads to another device (%1 s)</translation>
    </message>
    <message>
        <source>Под этим именем порта теперь другое устройство, и попытки переподключиться его не трогают. Нажмите «Соединить», чтобы подключиться к нему.</source>
        <translation>This port name now leads to another device, which the reconnect leaves alone. Press Connect to connect to it.</translation>
    </message>
    <message>
        <source>Порт потерян — подключение…</source>
        <translation>Port lost — connecting…</translation>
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
        <source>Ошибка открытия порта </source>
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
    <message>
        <source>Сетевой порт пишется так: tcp://УЗЕЛ:ПОРТ или rfc2217://УЗЕЛ:ПОРТ.</source>
        <translation>A network port is written tcp://HOST:PORT or rfc2217://HOST:PORT.</translation>
    </message>
    <message>
        <source>Нет такого узла в сети.</source>
        <translation>No such host on the network.</translation>
    </message>
    <message>
        <source>Узел отказал в соединении: на этом порту нет сервера.</source>
        <translation>The host refused the connection: no server on that port.</translation>
    </message>
    <message>
        <source>Узел не ответил за несколько секунд.</source>
        <translation>The host did not answer within a few seconds.</translation>
    </message>
    <message>
        <source>Сервер не установил линию: 115200 бод, 8 бит, без чётности, 1 стоповый бит, без управления потоком.</source>
        <translation>The server did not set the line: 115200 baud, 8 data bits, no parity, 1 stop bit, no flow control.</translation>
    </message>
</context>
<context>
    <name>ProfileRun</name>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>водителя</source>
        <translation>driver&apos;s</translation>
    </message>
    <message>
        <source>пассажира</source>
        <translation>passenger&apos;s</translation>
    </message>
    <message>
        <source>обе</source>
        <translation>both</translation>
    </message>
    <message>
        <source>%1 мин</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 дБ</source>
        <translation>%1 dB</translation>
    </message>
    <message>
        <source>блок отказал в чтении</source>
        <translation>the unit refused the read</translation>
    </message>
    <message>
        <source>канал недоступен</source>
        <translation>the channel is unavailable</translation>
    </message>
    <message>
        <source>в ожидании громкость не показывается</source>
        <translation>no volume shows while the unit waits</translation>
    </message>
    <message>
        <source>%1 с, не целое число минут от %2 до %3</source>
        <translation>%1 s, no whole number of minutes from %2 to %3</translation>
    </message>
    <message>
        <source>%1 дБ, вне диапазона от %2 до %3 дБ</source>
        <translation>%1 dB, outside the sliders&apos; %2 to %3 dB</translation>
    </message>
    <message>
        <source>нет ответа</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>блок перестал отвечать</source>
        <translation>the unit stopped answering</translation>
    </message>
    <message>
        <source>соединение закрыто</source>
        <translation>the connection ended</translation>
    </message>
    <message>
        <source>прервано, блок тут ни при чём</source>
        <translation>interrupted, not by the unit</translation>
    </message>
    <message>
        <source>не сохранено: %1</source>
        <translation>not saved: %1</translation>
    </message>
    <message>
        <source>совпадает, %1</source>
        <translation>equal, %1</translation>
    </message>
    <message>
        <source>в блоке %1, в профиле %2</source>
        <translation>unit %1, profile %2</translation>
    </message>
    <message>
        <source>не сравнено: %1; в профиле %2</source>
        <translation>not compared: %1; profile %2</translation>
    </message>
    <message>
        <source>уже %1</source>
        <translation>already %1</translation>
    </message>
    <message>
        <source>записано %1</source>
        <translation>set to %1</translation>
    </message>
    <message>
        <source>не принято %1; в блоке %2</source>
        <translation>refused %1; the unit reports %2</translation>
    </message>
    <message>
        <source>сейчас неприменимо: %1</source>
        <translation>not applicable now: %1</translation>
    </message>
    <message>
        <source>не записано: %1</source>
        <translation>not done: %1</translation>
    </message>
    <message>
        <source>не прочитано</source>
        <translation>not read</translation>
    </message>
    <message>
        <source>сохранено</source>
        <translation>stored</translation>
    </message>
    <message>
        <source>отвергнуто</source>
        <translation>refused</translation>
    </message>
    <message>
        <source>не отправлено: не всё записано как задано</source>
        <translation>not sent: a value was not set as asked</translation>
    </message>
    <message>
        <source>не выполнено: %1</source>
        <translation>not done: %1</translation>
    </message>
    <message>
        <source>Профиль блока сохранён в файл %1</source>
        <translation>The unit&apos;s profile was saved to %1</translation>
    </message>
    <message>
        <source>Профиль не сохранён в файл %1: прочитаны не все значения</source>
        <translation>The profile was not saved to %1: not every value was read</translation>
    </message>
    <message>
        <source>Блок совпадает с профилем %1</source>
        <translation>The unit matches the profile %1</translation>
    </message>
    <message>
        <source>Блок отличается от профиля %1</source>
        <translation>The unit differs from the profile %1</translation>
    </message>
    <message>
        <source>Блок сравнён с профилем %1 не полностью</source>
        <translation>The unit was compared with the profile %1 only in part</translation>
    </message>
    <message>
        <source>Профиль %1 записан в блок</source>
        <translation>Profile %1 was written to the unit</translation>
    </message>
    <message>
        <source>Профиль %1 записан в блок не полностью</source>
        <translation>Profile %1 was written to the unit only in part</translation>
    </message>
    <message>
        <source>В блок ничего не отправлено</source>
        <translation>Nothing was sent to the unit</translation>
    </message>
    <message>
        <source>Отправлено в блок: %1</source>
        <translation>Sent to the unit: %1</translation>
    </message>
    <message>
        <source>Не доведено до конца: %1</source>
        <translation>Not finished: %1</translation>
    </message>
    <message>
        <source>нет такого файла</source>
        <translation>no such file</translation>
    </message>
    <message>
        <source>файл не читается</source>
        <translation>cannot be read</translation>
    </message>
    <message>
        <source>файл пуст</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <source>двоичные данные (байт %1), а не профиль</source>
        <translation>binary data (a byte %1), not a profile</translation>
    </message>
    <message>
        <source>нет раздела %1</source>
        <translation>no %1 section</translation>
    </message>
    <message>
        <source>второй раздел %1</source>
        <translation>a second %1 section</translation>
    </message>
    <message>
        <source>строка не вида КЛЮЧ=ЗНАЧЕНИЕ; файл обрезан?</source>
        <translation>not a KEY=VALUE line; is the file cut short?</translation>
    </message>
    <message>
        <source>нет в разделе %1</source>
        <translation>missing from the %1 section</translation>
    </message>
    <message>
        <source>%1 новее, чем читает эта программа (%2)</source>
        <translation>%1 is newer than this program reads (%2)</translation>
    </message>
    <message>
        <source>повторён (впервые в строке %1)</source>
        <translation>given a second time (first on line %1)</translation>
    </message>
    <message>
        <source>«%1» не целое число</source>
        <translation>&quot;%1&quot; is not a whole number</translation>
    </message>
    <message>
        <source>«%1» не NONE, DRIVER, PASSENGER или BOTH</source>
        <translation>&quot;%1&quot; is not NONE, DRIVER, PASSENGER or BOTH</translation>
    </message>
    <message>
        <source>%1 вне диапазона: от %2 до %3</source>
        <translation>%1 is out of range: from %2 to %3</translation>
    </message>
    <message>
        <source>не записывается</source>
        <translation>cannot be written</translation>
    </message>
    <message>
        <source>не записывается: %1</source>
        <translation>cannot be written: %1</translation>
    </message>
    <message>
        <source>не подтверждено (%1): строки отправлены, в блоке в последний раз %2</source>
        <translation>not confirmed (%1): its lines were sent, the unit last seen at %2</translation>
    </message>
    <message>
        <source>не записано (%1); в блоке %2</source>
        <translation>not done (%1); the unit holds %2</translation>
    </message>
    <message>
        <source>не отправлено (%1)</source>
        <translation>not sent (%1)</translation>
    </message>
    <message>
        <source>не подтверждено (%1): строки отправлены</source>
        <translation>not confirmed (%1): its lines were sent</translation>
    </message>
    <message>
        <source>больше %1 КБ, а не профиль</source>
        <translation>larger than %1 kB, not a profile</translation>
    </message>
    <message>
        <source>текст после «]» строки раздела</source>
        <translation>text after the &apos;]&apos; of a section line</translation>
    </message>
    <message>
        <source>значение без ключа</source>
        <translation>a value without a key</translation>
    </message>
    <message>
        <source>ссылка на файл, которого нет</source>
        <translation>a link to a file that is not there</translation>
    </message>
    <message>
        <source>у файла есть другие имена (жёсткие ссылки), сохранение разорвало бы их</source>
        <translation>the file has other names (hard links), which a save would part</translation>
    </message>
    <message>
        <source>файл только для чтения</source>
        <translation>the file is read-only</translation>
    </message>
    <message>
        <source>файл не читается: %1</source>
        <translation>cannot be read: %1</translation>
    </message>
    <message>
        <source>блок ответил Err на %1, хотя в блоке %2</source>
        <translation>the unit answered Err to %1, though it reports %2</translation>
    </message>
    <message>
        <source>не обычный файл</source>
        <translation>not a regular file</translation>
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
    <name>kabinvox::app::PanelRecording</name>
    <message>
        <source>файл уже есть, и это не запись обмена; он оставлен как есть</source>
        <translation>the file exists and is not a traffic recording; it is left as it is</translation>
    </message>
    <message>
        <source>это файл настроек панели</source>
        <translation>it is the panel&apos;s settings file</translation>
    </message>
    <message>
        <source>запись достигла предела в %1 МБ</source>
        <translation>the recording reached its limit of %1 MB</translation>
    </message>
    <message>
        <source>Запись обмена остановлена: %1: %2</source>
        <translation>Traffic recording stopped: %1: %2</translation>
    </message>
    <message>
        <source>Запись обмена не начата: %1: %2</source>
        <translation>Traffic recording not started: %1: %2</translation>
    </message>
    <message>
        <source>это не обычный файл и не псевдотерминал</source>
        <translation>it is neither a regular file nor a pseudo-terminal</translation>
    </message>
    <message>
        <source>это порт, на котором панель говорит с блоком</source>
        <translation>it is the port the panel talks to the unit on</translation>
    </message>
    <message>
        <source>это ссылка на файл, которого нет</source>
        <translation>it is a link to a file that is not there</translation>
    </message>
</context>
<context>
    <name>kabinvox::app::WindowProfiles</name>
    <message>
        <source>Чтобы блок запомнил настройки, нажмите «Сохранить».</source>
        <translation>Press &quot;Store&quot; for the unit to keep its settings.</translation>
    </message>
    <message>
        <source>Трубки в системе</source>
        <translation>Fitted handsets</translation>
    </message>
    <message>
        <source>Громкость динамика водителя</source>
        <translation>Driver&apos;s speaker volume</translation>
    </message>
    <message>
        <source>Громкость трубки водителя</source>
        <translation>Driver&apos;s handset volume</translation>
    </message>
    <message>
        <source>Громкость динамика пассажира</source>
        <translation>Passenger&apos;s speaker volume</translation>
    </message>
    <message>
        <source>Громкость трубки пассажира</source>
        <translation>Passenger&apos;s handset volume</translation>
    </message>
    <message>
        <source>Макс. время разговора</source>
        <translation>Maximum talk time</translation>
    </message>
    <message>
        <source>Профиль не прочитан или не записан: %1</source>
        <translation>The profile could not be read or written: %1</translation>
    </message>
    <message>
        <source>Записать профиль %1 в блок?</source>
        <translation>Write profile %1 to the unit?</translation>
    </message>
    <message>
        <source>Профиль %1 не записан в блок: идёт другая операция с профилем.</source>
        <translation>Profile %1 was not written to the unit: another profile operation is running.</translation>
    </message>
    <message>
        <source>Профиль %1 не записан в блок: блок не подключён.</source>
        <translation>Profile %1 was not written to the unit: the unit is not connected.</translation>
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
    <message>
        <source>Запись обмена в файл %1</source>
        <translation>Recording the traffic into %1</translation>
    </message>
</context>
<context>
    <name>kabinvox::ui::ProfileMenu</name>
    <message>
        <source>Сохранить профиль блока…</source>
        <translation>Save unit profile…</translation>
    </message>
    <message>
        <source>Сравнить с профилем…</source>
        <translation>Compare with profile…</translation>
    </message>
    <message>
        <source>Записать профиль в блок…</source>
        <translation>Write profile to unit…</translation>
    </message>
    <message>
        <source>Сохранить профиль блока</source>
        <translation>Save Unit Profile</translation>
    </message>
    <message>
        <source>Сравнить с профилем</source>
        <translation>Compare with Profile</translation>
    </message>
    <message>
        <source>Записать профиль в блок</source>
        <translation>Write Profile to Unit</translation>
    </message>
    <message>
        <source>Записать</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Профили блока (*.ini)</source>
        <translation>Unit profiles (*.ini)</translation>
    </message>
    <message>
        <source>Все файлы (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>kabinvox::ui::RecordingMark</name>
    <message>
        <source>Запись</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>Запись остановлена</source>
        <translation>Recording stopped</translation>
    </message>
</context>
<context>
    <name>kabinvox::ui::StreamPane</name>
    <message>
        <source>Время приёма, мс</source>
        <translation>Time received, ms</translation>
    </message>
    <message>
        <source>Байты в шестнадцатеричном виде</source>
        <translation>Bytes in hexadecimal</translation>
    </message>
    <message>
        <source>Переносить строки только по пробелам</source>
        <translation>Wrap lines at spaces only</translation>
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
    <message>
        <source>Нет соединения</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Нет соединения — %1</source>
        <translation>Not connected — %1</translation>
    </message>
    <message>
        <source>Подключение к %1…</source>
        <translation>Connecting to %1…</translation>
    </message>
</context>
</TS>
