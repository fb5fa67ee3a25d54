<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Filedialogs</name>
    <message>
        <source>Any file (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Bitmap file (*.bmp)</source>
        <translation>Bitmap-Datei (*.bmp)</translation>
    </message>
    <message>
        <source>Open file to print</source>
        <translation>Zu druckende Datei öffnen</translation>
    </message>
    <message>
        <source>Open bitmap</source>
        <translation>Bitmap öffnen</translation>
    </message>
    <message>
        <source>Save bitmap as</source>
        <translation>Bitmap speichern unter</translation>
    </message>
    <message>
        <source>Save file as</source>
        <translation>Datei speichern unter</translation>
    </message>
    <message>
        <source>Scanned page (*.bmp *.png *.tif *.jpg *.pnm *.pdf)</source>
        <translation>Gescannte Seite (*.bmp *.png *.tif *.jpg *.pnm *.pdf)</translation>
    </message>
</context>
<context>
    <name>Glyphsafe</name>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scannen</translation>
    </message>
    <message>
        <source>Open bitmap</source>
        <translation>Bitmap öffnen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Page setup</source>
        <translation>Seite einrichten</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>%1 bytes bad</source>
        <translation>%1 Bytes fehlerhaft</translation>
    </message>
    <message>
        <source>No frame</source>
        <translation>Kein Rahmen</translation>
    </message>
    <message>
        <source>Good</source>
        <translation>Gut</translation>
    </message>
    <message>
        <source>1 byte bad</source>
        <translation>1 Byte fehlerhaft</translation>
    </message>
    <message>
        <source>Unreadable</source>
        <translation>Unlesbar</translation>
    </message>
    <message>
        <source>Quality map</source>
        <translation>Qualitätskarte</translation>
    </message>
    <message>
        <source>Blocks</source>
        <translation>Blöcke</translation>
    </message>
    <message>
        <source>Show grid</source>
        <translation>Raster zeigen</translation>
    </message>
    <message>
        <source>Show bad dots</source>
        <translation>Falsche Punkte zeigen</translation>
    </message>
    <message>
        <source>No overlay</source>
        <translation>Keine Markierung</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Original size</source>
        <translation>Originalgröße</translation>
    </message>
    <message>
        <source>Modified on</source>
        <translation>Geändert am</translation>
    </message>
    <message>
        <source>Total pages</source>
        <translation>Seiten gesamt</translation>
    </message>
    <message>
        <source>Good blocks</source>
        <translation>Gute Blöcke</translation>
    </message>
    <message>
        <source>Bad blocks</source>
        <translation>Schlechte Blöcke</translation>
    </message>
    <message>
        <source>ECC corrections</source>
        <translation>ECC-Korrekturen</translation>
    </message>
    <message>
        <source>Pages to scan</source>
        <translation>Fehlende Seiten</translation>
    </message>
    <message>
        <source> (None)</source>
        <translation> (Keine)</translation>
    </message>
    <message>
        <source> Saved</source>
        <translation> Gespeichert</translation>
    </message>
    <message>
        <source> Finished, press &quot;Save&quot;</source>
        <translation> Fertig: „Speichern“</translation>
    </message>
    <message>
        <source> Held for its file</source>
        <translation> Für ihre Datei</translation>
    </message>
    <message>
        <source> %1 bytes</source>
        <translation> %1 Bytes</translation>
    </message>
    <message>
        <source>File %1</source>
        <translation>Datei %1</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Level </source>
        <translation>Stufe </translation>
    </message>
    <message>
        <source>Header and footer</source>
        <translation>Kopf- und Fußzeile</translation>
    </message>
    <message>
        <source>Border around the page</source>
        <translation>Rahmen um die Seite</translation>
    </message>
    <message>
        <source>Autosave complete files</source>
        <translation>Vollständige Dateien selbst speichern</translation>
    </message>
    <message>
        <source>Determine best quality</source>
        <translation>Beste Qualität ermitteln</translation>
    </message>
    <message>
        <source>Encrypt data</source>
        <translation>Daten verschlüsseln</translation>
    </message>
    <message>
        <source>Password in open text</source>
        <translation>Passwort im Klartext</translation>
    </message>
    <message>
        <source>Block geometry: CUSTOM (control interface)</source>
        <translation>Blockgeometrie: EIGENE (Steuerschnittstelle)</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Dot density</source>
        <translation>Punktdichte</translation>
    </message>
    <message>
        <source>Dot size</source>
        <translation>Punktgröße</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>Kompression</translation>
    </message>
    <message>
        <source>Redundancy</source>
        <translation>Redundanz</translation>
    </message>
    <message>
        <source>Decoding</source>
        <translation>Dekodieren</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>Verschlüsselung</translation>
    </message>
    <message>
        <source>AES data encryption</source>
        <translation>AES-Datenverschlüsselung</translation>
    </message>
    <message>
        <source>Data encrypted</source>
        <translation>Daten verschlüsselt</translation>
    </message>
    <message>
        <source>Data will be encrypted. Please enter password:</source>
        <translation>Die Daten werden verschlüsselt. Bitte Passwort eingeben:</translation>
    </message>
    <message>
        <source>Please enter password:</source>
        <translation>Bitte Passwort eingeben:</translation>
    </message>
    <message>
        <source>Confirm password:</source>
        <translation>Passwort bestätigen:</translation>
    </message>
    <message>
        <source>Different passwords. Please try again:</source>
        <translation>Die Passwörter sind verschieden. Bitte noch einmal:</translation>
    </message>
    <message>
        <source>Black and white</source>
        <translation>Schwarzweiß</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source> in</source>
        <translation> in</translation>
    </message>
    <message>
        <source>Select source</source>
        <translation>Quelle wählen</translation>
    </message>
    <message>
        <source>There are no scanner devices on the system</source>
        <translation>Auf dem System gibt es keine Scanner</translation>
    </message>
    <message>
        <source>Sources:</source>
        <translation>Quellen:</translation>
    </message>
    <message>
        <source>Scan settings - %1</source>
        <translation>Scaneinstellungen - %1</translation>
    </message>
    <message>
        <source>as the scanner has it</source>
        <translation>wie am Scanner eingestellt</translation>
    </message>
    <message>
        <source>%1 dpi</source>
        <translation>%1 dpi</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Auflösung:</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Scan only this part of the bed</source>
        <translation>Nur diesen Teil der Glasfläche scannen</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Links:</translation>
    </message>
    <message>
        <source>Top:</source>
        <translation>Oben:</translation>
    </message>
    <message>
        <source>Right:</source>
        <translation>Rechts:</translation>
    </message>
    <message>
        <source>Bottom:</source>
        <translation>Unten:</translation>
    </message>
    <message>
        <source>Right must lie beyond left, bottom below top.</source>
        <translation>Rechts muss rechts von links liegen, unten unter oben.</translation>
    </message>
    <message>
        <source>good</source>
        <translation>gut</translation>
    </message>
    <message>
        <source>corrected</source>
        <translation>korrigiert</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>not read</source>
        <translation>nicht gelesen</translation>
    </message>
    <message>
        <source>Automatic (1 per 10 pages, from 3 pages)</source>
        <translation>Automatisch (1 je 10 Seiten, ab 3 Seiten)</translation>
    </message>
    <message>
        <source>%1 per 10 pages</source>
        <translation>%1 je 10 Seiten</translation>
    </message>
    <message>
        <source>Recovery pages</source>
        <translation>Wiederherstellungsseiten</translation>
    </message>
</context>
<context>
    <name>Printing</name>
    <message numerus="yes">
        <source>Sent %n page(s) of %1 to %2</source>
        <translation>
            <numerusform>%n Seite von %1 an %2 gesendet</numerusform>
            <numerusform>%n Seiten von %1 an %2 gesendet</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>Processing interrupted</source>
        <translation>Verarbeitung abgebrochen</translation>
    </message>
    <message>
        <source>File saved</source>
        <translation>Datei gespeichert</translation>
    </message>
    <message>
        <source>Input queue full</source>
        <translation>Eingangswarteschlange voll</translation>
    </message>
    <message>
        <source>Reading file</source>
        <translation>Datei wird gelesen</translation>
    </message>
    <message>
        <source>Compressing file</source>
        <translation>Datei wird komprimiert</translation>
    </message>
    <message>
        <source>Encrypting data...</source>
        <translation>Daten werden verschlüsselt...</translation>
    </message>
    <message>
        <source>Unable to print</source>
        <translation>Drucken nicht möglich</translation>
    </message>
    <message>
        <source>Unable to access printer</source>
        <translation>Kein Zugriff auf den Drucker</translation>
    </message>
    <message>
        <source>There are no scanner devices on the system</source>
        <translation>Auf dem System gibt es keine Scanner</translation>
    </message>
    <message>
        <source>Invalid password, please try again</source>
        <translation>Falsches Passwort, bitte noch einmal</translation>
    </message>
    <message>
        <source>Unable to open scanner</source>
        <translation>Der Scanner lässt sich nicht öffnen</translation>
    </message>
    <message>
        <source>transfer failed</source>
        <translation>Übertragung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Searching for raster...</source>
        <translation>Suche das Raster...</translation>
    </message>
    <message>
        <source>File complete</source>
        <translation>Datei vollständig</translation>
    </message>
    <message>
        <source>File restored. Press &quot;Save&quot; to save it to disk</source>
        <translation>Datei wiederhergestellt. „Speichern“ drücken, um sie zu sichern</translation>
    </message>
    <message>
        <source>Page processed</source>
        <translation>Seite verarbeitet</translation>
    </message>
    <message>
        <source>Page processed, all bad blocks successfully restored</source>
        <translation>Seite verarbeitet, alle schlechten Blöcke wiederhergestellt</translation>
    </message>
    <message>
        <source>Searching for grid lines...</source>
        <translation>Suche die Gitterlinien...</translation>
    </message>
    <message>
        <source>Unrecoverable errors on page, please scan it again</source>
        <translation>Nicht behebbare Fehler auf der Seite, bitte erneut scannen</translation>
    </message>
    <message>
        <source>Bitmap is truncated</source>
        <translation>Die Bitmap ist abgeschnitten</translation>
    </message>
    <message>
        <source>Encrypted data is not aligned</source>
        <translation>Die verschlüsselten Daten sind nicht ausgerichtet</translation>
    </message>
    <message>
        <source>Failed to decrypt data</source>
        <translation>Entschlüsseln fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to set decryption key</source>
        <translation>Der Schlüssel ließ sich nicht setzen</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Dateiname zu lang</translation>
    </message>
    <message>
        <source>Recovery pages are held for their file, not saved as a file of their own</source>
        <translation>Wiederherstellungsseiten werden für ihre Datei aufbewahrt, nicht als eigene Datei gespeichert</translation>
    </message>
    <message>
        <source>Invalid file CRC, restored data is wrong</source>
        <translation>Falsche Datei-CRC, die wiederhergestellten Daten sind falsch</translation>
    </message>
    <message>
        <source>Invalid file size on page label</source>
        <translation>Falsche Dateigröße im Seitenetikett</translation>
    </message>
    <message>
        <source>Low memory</source>
        <translation>Zu wenig Speicher</translation>
    </message>
    <message>
        <source>Low memory, can&apos;t create bitmap</source>
        <translation>Zu wenig Speicher für die Bitmap</translation>
    </message>
    <message>
        <source>Low memory, can&apos;t decrypt data</source>
        <translation>Zu wenig Speicher zum Entschlüsseln</translation>
    </message>
    <message>
        <source>Maximal number of processed files exceeded</source>
        <translation>Höchstzahl gleichzeitig bearbeiteter Dateien überschritten</translation>
    </message>
    <message>
        <source>No grid</source>
        <translation>Kein Gitter</translation>
    </message>
    <message>
        <source>Page label is not readable</source>
        <translation>Das Seitenetikett ist nicht lesbar</translation>
    </message>
    <message>
        <source>Printable area is too small, reduce borders or block size</source>
        <translation>Druckbereich zu klein, Ränder oder Blockgröße verringern</translation>
    </message>
    <message>
        <source>Scanned picture cannot be decoded (too small or too large)</source>
        <translation>Das gescannte Bild lässt sich nicht dekodieren (zu klein oder zu groß)</translation>
    </message>
    <message>
        <source>Too many pages (more than 10000), reduce borders or block size</source>
        <translation>Zu viele Seiten (mehr als 10000), Ränder oder Blockgröße verringern</translation>
    </message>
    <message>
        <source>Unable to create PDF file</source>
        <translation>Die PDF-Datei lässt sich nicht anlegen</translation>
    </message>
    <message>
        <source>Unable to create bitmap file</source>
        <translation>Die Bitmap-Datei lässt sich nicht anlegen</translation>
    </message>
    <message>
        <source>Unable to save PDF file</source>
        <translation>Die PDF-Datei lässt sich nicht speichern</translation>
    </message>
    <message>
        <source>Unable to save bitmap</source>
        <translation>Die Bitmap lässt sich nicht speichern</translation>
    </message>
    <message>
        <source>Unable to unpack data</source>
        <translation>Die Daten lassen sich nicht entpacken</translation>
    </message>
</context>
<context>
    <name>gs::Mainwindow</name>
    <message>
        <source>Glyphsafe</source>
        <translation>Glyphsafe</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Open bitmap</source>
        <translation>Bitmap ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Save to bitmap</source>
        <translation>Als Bitmap speichern</translation>
    </message>
    <message>
        <source>&amp;Recent</source>
        <translation>&amp;Zuletzt verwendet</translation>
    </message>
    <message>
        <source>&amp;Select source</source>
        <translation>&amp;Quelle wählen</translation>
    </message>
    <message>
        <source>&amp;Acquire</source>
        <translation>&amp;Einlesen</translation>
    </message>
    <message>
        <source>Page se&amp;tup</source>
        <translation>Seite &amp;einrichten</translation>
    </message>
    <message>
        <source>&amp;Print</source>
        <translation>&amp;Drucken</translation>
    </message>
    <message>
        <source>&amp;Exit	Alt+X</source>
        <translation>&amp;Beenden	Alt+X</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Über</translation>
    </message>
    <message>
        <source>Decode %1</source>
        <translation>%1 dekodieren</translation>
    </message>
    <message>
        <source>Open %1</source>
        <translation>%1 öffnen</translation>
    </message>
    <message>
        <source>Saved %1 in %2</source>
        <translation>%1 in %2 gespeichert</translation>
    </message>
    <message>
        <source>A control client runs a job</source>
        <translation>Ein Steuerprogramm führt einen Auftrag aus</translation>
    </message>
    <message numerus="yes">
        <source>%n control client(s) connected</source>
        <translation>
            <numerusform>%n Steuerprogramm verbunden</numerusform>
            <numerusform>%n Steuerprogramme verbunden</numerusform>
        </translation>
    </message>
    <message>
        <source>No scanner was found. Connect one, then look again with File &gt; Select source.</source>
        <translation>Kein Scanner gefunden. Schließen Sie einen an und suchen Sie erneut mit Datei &gt; Quelle wählen.</translation>
    </message>
    <message>
        <source>Scanning needs SANE (the package libsane1).</source>
        <translation>Zum Scannen wird SANE benötigt (das Paket libsane1).</translation>
    </message>
    <message>
        <source>Looking for scanners...</source>
        <translation>Suche Scanner...</translation>
    </message>
    <message>
        <source>No scanner found</source>
        <translation>Kein Scanner gefunden</translation>
    </message>
    <message>
        <source>About Glyphsafe</source>
        <translation>Über Glyphsafe</translation>
    </message>
    <message>
        <source>Keeps files on paper as pages of printed dots.
Glyphsafe is free software under the GNU General Public License, version 3 or later.

CRC-16 and Reed-Solomon code: Glyphsafe&apos;s own.
Window and printing: Qt %1, GNU LGPL 3.
Scanning: SANE (libsane), GNU GPL 2 with its exception, loaded at run time.
AES-192, PBKDF2, SHA-1 and random numbers: OpenSSL libcrypto, Apache License 2.0.
Compression: libbzip2 by Julian Seward, BSD-style licence.
Recovery pages: Intel ISA-L erasure code, BSD 3-clause licence.
Folders as one archive: libarchive, BSD 2-clause licence.
Scans: libpng (libpng licence), libtiff (libtiff licence), libjpeg-turbo (IJG and BSD licences), poppler (GNU GPL 2).</source>
        <translation>Bewahrt Dateien auf Papier auf, als Seiten gedruckter Punkte.
Glyphsafe ist freie Software unter der GNU General Public License, Version 3 oder neuer.

CRC-16 und Reed-Solomon-Code: Glyphsafes eigene.
Fenster und Drucken: Qt %1, GNU LGPL 3.
Scannen: SANE (libsane), GNU GPL 2 mit Ausnahme, zur Laufzeit geladen.
AES-192, PBKDF2, SHA-1 und Zufallszahlen: OpenSSL libcrypto, Apache License 2.0.
Kompression: libbzip2 von Julian Seward, BSD-artige Lizenz.
Wiederherstellungsseiten: Intel ISA-L Erasure Code, BSD-Lizenz (3 Klauseln).
Ordner als ein Archiv: libarchive, BSD-Lizenz (2 Klauseln).
Scans: libpng (libpng-Lizenz), libtiff (libtiff-Lizenz), libjpeg-turbo (IJG- und BSD-Lizenzen), poppler (GNU GPL 2).</translation>
    </message>
    <message>
        <source>Glyphsafe help</source>
        <translation>Hilfe zu Glyphsafe</translation>
    </message>
    <message>
        <source>Make a paper backup: Print (Ctrl+P) asks for a file and prints it as pages of dots. Save to bitmap writes the pages to image files instead.

Get the file back: scan every page at three times the dot raster (600 dpi for the default 200 dpi), in grey, then Open bitmap (Ctrl+O) and choose all the pages at once, or drop them on the window, or use Scan. The pages may come in any order. When the panel on the left says the file is finished, press Save.

Double-click the quality map to see a block magnified; the arrow keys move, space shows or hides the dots read wrongly.

More in the manual: man glyphsafe.</source>
        <translation>Eine Papiersicherung machen: Drucken (Strg+P) fragt nach einer Datei und druckt sie als Seiten aus Punkten. Als Bitmap speichern schreibt die Seiten stattdessen in Bilddateien.

Die Datei zurückholen: jede Seite mit dem Dreifachen des Punktrasters scannen (600 dpi beim voreingestellten Raster von 200 dpi), in Graustufen, dann Bitmap öffnen (Strg+O) und alle Seiten auf einmal wählen, oder sie auf das Fenster ziehen, oder Scannen verwenden. Die Reihenfolge der Seiten ist beliebig. Wenn die Tafel links meldet, dass die Datei fertig ist, Speichern drücken.

Ein Doppelklick auf die Qualitätskarte zeigt einen Block vergrößert; die Pfeiltasten bewegen, die Leertaste zeigt oder verbirgt die falsch gelesenen Punkte.

Mehr im Handbuch: man glyphsafe.</translation>
    </message>
    <message>
        <source>Print files</source>
        <translation>Dateien drucken</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) that are not scans: %1. Encode and print them?</source>
        <translation>
            <numerusform>%n Datei, die kein Scan ist: %1. Kodieren und drucken?</numerusform>
            <numerusform>%n Dateien, die keine Scans sind: %1. Kodieren und drucken?</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 is restored but not saved</source>
        <translation>%1 ist wiederhergestellt, aber nicht gespeichert</translation>
    </message>
    <message>
        <source>%1 of %2 pages read for %3</source>
        <translation>%1 von %2 Seiten für %3 gelesen</translation>
    </message>
    <message>
        <source>%1: quit and lose them?</source>
        <translation>%1: beenden und verwerfen?</translation>
    </message>
    <message>
        <source>Quit Glyphsafe</source>
        <translation>Glyphsafe beenden</translation>
    </message>
    <message numerus="yes">
        <source>Drop to decode %n page(s)</source>
        <translation>
            <numerusform>Loslassen, um %n Seite zu dekodieren</numerusform>
            <numerusform>Loslassen, um %n Seiten zu dekodieren</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Drop to encode and print %n file(s) (asks first)</source>
        <translation>
            <numerusform>Loslassen, um %n Datei zu kodieren und zu drucken (mit Rückfrage)</numerusform>
            <numerusform>Loslassen, um %n Dateien zu kodieren und zu drucken (mit Rückfrage)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, and to print %n other file(s) (asks first)</source>
        <translation>
            <numerusform> und %n andere Datei zu drucken (mit Rückfrage)</numerusform>
            <numerusform> und %n andere Dateien zu drucken (mit Rückfrage)</numerusform>
        </translation>
    </message>
</context>
</TS>
