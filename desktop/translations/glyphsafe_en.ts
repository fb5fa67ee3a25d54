<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Printing</name>
    <message numerus="yes">
        <source>Sent %n page(s) of %1 to %2</source>
        <translation>
            <numerusform>Sent %n page of %1 to %2</numerusform>
            <numerusform>Sent %n pages of %1 to %2</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>gs::Mainwindow</name>
    <message numerus="yes">
        <source>%n control client(s) connected</source>
        <translation>
            <numerusform>%n control client connected</numerusform>
            <numerusform>%n control clients connected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) that are not scans: %1. Encode and print them?</source>
        <translation>
            <numerusform>%n file that is not a scan: %1. Encode and print it?</numerusform>
            <numerusform>%n files that are not scans: %1. Encode and print them?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Drop to decode %n page(s)</source>
        <translation>
            <numerusform>Drop to decode %n page</numerusform>
            <numerusform>Drop to decode %n pages</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Drop to encode and print %n file(s) (asks first)</source>
        <translation>
            <numerusform>Drop to encode and print %n file (asks first)</numerusform>
            <numerusform>Drop to encode and print %n files (asks first)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, and to print %n other file(s) (asks first)</source>
        <translation>
            <numerusform>, and to print %n other file (asks first)</numerusform>
            <numerusform>, and to print %n other files (asks first)</numerusform>
        </translation>
    </message>
</context>
</TS>
