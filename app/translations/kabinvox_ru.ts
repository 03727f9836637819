<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="ru">
<context>
    <name>kabinvox::ui::DebugView</name>
    <message numerus="yes">
        <source>… %n строк пропущено</source>
        <translation>
            <numerusform>… %n строка пропущена</numerusform>
            <numerusform>… %n строки пропущены</numerusform>
            <numerusform>… %n строк пропущено</numerusform>
        </translation>
    </message>
</context>
</TS>
