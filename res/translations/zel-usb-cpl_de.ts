<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>About Control Panel</source>
        <translation>Über das Bedienfeld</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Close the About box</source>
        <translation>Info-Fenster schließen</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Copyright (c) 2026 The zel-usb-cpl developers</source>
        <translation>Copyright (c) 2026 Die Entwickler von zel-usb-cpl</translation>
    </message>
    <message>
        <source>Driver Interface Version %1</source>
        <translation>Version der Treiberschnittstelle %1</translation>
    </message>
    <message>
        <source>Driver Version %1</source>
        <translation>Treiberversion %1</translation>
    </message>
</context>
<context>
    <name>CDlgPgASIOSettings</name>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Isochronous Streaming</source>
        <translation>Isochrones Streaming</translation>
    </message>
    <message>
        <source>Stream buffer depth</source>
        <translation>Stream-Pufferlänge</translation>
    </message>
    <message>
        <source>Apply stream buffer depth</source>
        <translation>Stream-Pufferlänge anwenden</translation>
    </message>
    <message>
        <source>Audio Buffers</source>
        <translation>Audiopuffer</translation>
    </message>
    <message>
        <source>ASIO buffer depth</source>
        <translation>ASIO-Pufferlänge</translation>
    </message>
    <message>
        <source>Apply ASIO buffer depth</source>
        <translation>ASIO-Pufferlänge anwenden</translation>
    </message>
    <message>
        <source>WDM sound buffer depth</source>
        <translation>WDM-Soundpufferlänge</translation>
    </message>
    <message>
        <source>Apply WDM sound buffer depth</source>
        <translation>WDM-Soundpufferlänge anwenden</translation>
    </message>
    <message>
        <source>ASIO Statistics</source>
        <translation>ASIO-Statistik</translation>
    </message>
    <message>
        <source>Drop outs detected:</source>
        <translation>Erkannte Aussetzer:</translation>
    </message>
    <message>
        <source>Note: Some applications such as ProTools 9 may round up samples to the next power of 2.</source>
        <translation>Hinweis: Manche Anwendungen wie ProTools 9 runden die Samples auf die nächste Zweierpotenz auf.</translation>
    </message>
    <message>
        <source>&amp;Stream buffer depth:</source>
        <translation>&amp;Stream-Pufferlänge:</translation>
    </message>
    <message>
        <source>&amp;WDM sound buffer depth:</source>
        <translation>&amp;WDM-Soundpufferlänge:</translation>
    </message>
    <message>
        <source>&amp;ASIO buffer depth:</source>
        <translation>&amp;ASIO-Pufferlänge:</translation>
    </message>
</context>
<context>
    <name>CDlgPgChannels</name>
    <message>
        <source>Output channels</source>
        <translation>Ausgangskanäle</translation>
    </message>
    <message>
        <source>Input channels</source>
        <translation>Eingangskanäle</translation>
    </message>
    <message>
        <source>Include device name in ASIO display names</source>
        <translation>Gerätenamen in die ASIO-Anzeigenamen aufnehmen</translation>
    </message>
    <message>
        <source>Edit channel name</source>
        <translation>Kanalnamen bearbeiten</translation>
    </message>
    <message>
        <source>I&amp;nclude device name in
ASIO display name</source>
        <translation>Gerätenamen in den
ASIO-Anzeigenamen auf&amp;nehmen</translation>
    </message>
    <message>
        <source>&amp;Edit Channel Name</source>
        <translation>Kanal &amp;umbenennen</translation>
    </message>
    <message>
        <source>&amp;Hardware name of selected channel:</source>
        <translation>&amp;Hardwarename des gewählten Kanals:</translation>
    </message>
</context>
<context>
    <name>CDlgPgDevices</name>
    <message>
        <source>Move device up</source>
        <translation>Gerät nach oben verschieben</translation>
    </message>
    <message>
        <source>Move device down</source>
        <translation>Gerät nach unten verschieben</translation>
    </message>
    <message>
        <source>Apply device ranking</source>
        <translation>Gerätereihenfolge anwenden</translation>
    </message>
    <message>
        <source>Edit device name</source>
        <translation>Gerätenamen bearbeiten</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>&amp;Edit Device Name</source>
        <translation>Gerät &amp;umbenennen</translation>
    </message>
    <message>
        <source>&amp;Up</source>
        <translation>&amp;Hoch</translation>
    </message>
    <message>
        <source>&amp;Down</source>
        <translation>&amp;Runter</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Anwenden</translation>
    </message>
</context>
<context>
    <name>CFrameBody</name>
    <message>
        <source>Driver status</source>
        <translation>Treiberstatus</translation>
    </message>
</context>
<context>
    <name>CNameEditDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>CZEL_USB_CPLView</name>
    <message>
        <source>Choose settings page</source>
        <translation>Einstellungsseite wählen</translation>
    </message>
    <message>
        <source>Settings page</source>
        <translation>Einstellungsseite</translation>
    </message>
    <message>
        <source>Control panel pages</source>
        <translation>Seiten des Bedienfelds</translation>
    </message>
</context>
<context>
    <name>DlgPgSync</name>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Sampling Rate Selection Mode</source>
        <translation>Wahl der Abtastrate</translation>
    </message>
    <message>
        <source>Automatic Mode</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Manual Mode</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>Apply sampling rate selection mode</source>
        <translation>Wahl der Abtastrate anwenden</translation>
    </message>
    <message>
        <source>Sampling rate</source>
        <translation>Abtastrate</translation>
    </message>
    <message>
        <source>Apply sampling rate</source>
        <translation>Abtastrate anwenden</translation>
    </message>
    <message>
        <source>Clock source</source>
        <translation>Taktquelle</translation>
    </message>
    <message>
        <source>Apply clock source</source>
        <translation>Taktquelle anwenden</translation>
    </message>
    <message>
        <source>Clock master</source>
        <translation>Taktgeber</translation>
    </message>
    <message>
        <source>PC is clock master</source>
        <translation>PC ist Taktgeber</translation>
    </message>
    <message>
        <source>Device is clock master</source>
        <translation>Gerät ist Taktgeber</translation>
    </message>
    <message>
        <source>Apply clock master</source>
        <translation>Taktgeber anwenden</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Select Sample Rate failed, Audio Streaming is in progress.</source>
        <translation>Abtastrate konnte nicht gewählt werden, Audio-Streaming läuft.</translation>
    </message>
    <message>
        <source>Select Sample Rate failed.</source>
        <translation>Abtastrate konnte nicht gewählt werden.</translation>
    </message>
    <message>
        <source>Select Clock Source failed, Audio Streaming is in progress.</source>
        <translation>Taktquelle konnte nicht gewählt werden, Audio-Streaming läuft.</translation>
    </message>
    <message>
        <source>Select Clock Source failed.</source>
        <translation>Taktquelle konnte nicht gewählt werden.</translation>
    </message>
    <message>
        <source>&amp;Automatic Mode</source>
        <translation>&amp;Automatisch</translation>
    </message>
    <message>
        <source>&amp;Manual Mode</source>
        <translation>&amp;Manuell</translation>
    </message>
    <message>
        <source>Sampling &amp;Rate</source>
        <translation>Abtast&amp;rate</translation>
    </message>
    <message>
        <source>&amp;Clock Source</source>
        <translation>&amp;Taktquelle</translation>
    </message>
</context>
<context>
    <name>DriverNotice</name>
    <message>
        <source>The driver runs, but no interface is connected.</source>
        <translation>Der Treiber läuft, aber es ist kein Interface angeschlossen.</translation>
    </message>
    <message>
        <source>No driver is running, so there is nothing to show. Check that the interface&apos;s driver is installed.</source>
        <translation>Es läuft kein Treiber, daher gibt es nichts anzuzeigen. Prüfen Sie, ob der Treiber des Interfaces installiert ist.</translation>
    </message>
    <message>
        <source>No driver is running, so there is nothing to show. Start it with &quot;%1&quot;; the panel finds it by itself.</source>
        <translation>Es läuft kein Treiber, daher gibt es nichts anzuzeigen. Starten Sie ihn mit „%1“; das Bedienfeld findet ihn von selbst.</translation>
    </message>
    <message>
        <source>The driver does not answer. The panel waits for it.</source>
        <translation>Der Treiber antwortet nicht. Das Bedienfeld wartet auf ihn.</translation>
    </message>
    <message>
        <source>The driver does not answer. The panel waits for it; if it does not recover, start it again with &quot;%1&quot;.</source>
        <translation>Der Treiber antwortet nicht. Das Bedienfeld wartet auf ihn; erholt er sich nicht, starten Sie ihn neu mit „%1“.</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation>&amp;Info</translation>
    </message>
    <message>
        <source>&amp;About Control Panel...</source>
        <translation>Ü&amp;ber das Bedienfeld...</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Edit Channel Name</source>
        <translation>Kanalnamen bearbeiten</translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation>Kanalname</translation>
    </message>
    <message>
        <source>Store channel name</source>
        <translation>Kanalnamen speichern</translation>
    </message>
    <message>
        <source>Cancel renaming the channel</source>
        <translation>Umbenennen des Kanals abbrechen</translation>
    </message>
    <message>
        <source>Edit Device Name</source>
        <translation>Gerätenamen bearbeiten</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>Store device name</source>
        <translation>Gerätenamen speichern</translation>
    </message>
    <message>
        <source>Cancel renaming the device</source>
        <translation>Umbenennen des Geräts abbrechen</translation>
    </message>
    <message>
        <source>&amp;Channel name</source>
        <translation>&amp;Kanalname</translation>
    </message>
    <message>
        <source>&amp;Device name</source>
        <translation>&amp;Gerätename</translation>
    </message>
</context>
<context>
    <name>StringTable</name>
    <message>
        <source>ZEL_USB_CPL

ZEL_USB_CPL


RAVUZIZ.Document
ZEL_USB_CPL Document</source>
        <translation>ZEL_USB_CPL

ZEL_USB_CPL


RAVUZIZ.Document
ZEL_USB_CPL-Dokument</translation>
    </message>
    <message>
        <source>Open the control panel window
Open</source>
        <translation>Das Fenster des Bedienfelds öffnen
Öffnen</translation>
    </message>
    <message>
        <source>Quit the control panel
Quit</source>
        <translation>Das Bedienfeld beenden
Beenden</translation>
    </message>
    <message>
        <source>ZEL_USB_CPL</source>
        <translation>ZEL_USB_CPL</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright
About</source>
        <translation>Programminformationen, Versionsnummer und Copyright anzeigen
Info</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Input Channels</source>
        <translation>Eingangskanäle</translation>
    </message>
    <message>
        <source>Output Channels</source>
        <translation>Ausgangskanäle</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation>Kanalname</translation>
    </message>
    <message>
        <source>ASIO display name</source>
        <translation>ASIO-Anzeigename</translation>
    </message>
    <message>
        <source>samples</source>
        <translation>Samples</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Synchronisation</source>
        <translation>Synchronisation</translation>
    </message>
    <message>
        <source>Use Up and Down buttons to change device ranking and press Apply to store settings.
Device ranking defines the order of channels shown in ASIO hosts.</source>
        <translation>Mit „Hoch“ und „Runter“ die Gerätereihenfolge ändern und mit „Anwenden“ speichern.
Die Gerätereihenfolge bestimmt die Reihenfolge der Kanäle in ASIO-Hosts.</translation>
    </message>
    <message>
        <source>Close the window; the control panel keeps running
Close</source>
        <translation>Das Fenster schließen; das Bedienfeld läuft weiter
Schließen</translation>
    </message>
    <message numerus="yes">
        <source>%n Device(s) connected.</source>
        <translation>
            <numerusform>%n Gerät verbunden.</numerusform>
            <numerusform>%n Geräte verbunden.</numerusform>
        </translation>
    </message>
</context>
</TS>
