<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright (c) 2026 The zel-usb-cpl developers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Driver Interface Version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Driver Version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Control Panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the About box</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CDlgPgASIOSettings</name>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Isochronous Streaming</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream buffer depth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply stream buffer depth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Stream buffer depth:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Buffers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;ASIO buffer depth:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ASIO buffer depth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply ASIO buffer depth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WDM sound buffer depth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply WDM sound buffer depth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;WDM sound buffer depth:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ASIO Statistics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop outs detected:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: Some applications such as ProTools 9 may round up samples to the next power of 2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CDlgPgChannels</name>
    <message>
        <source>I&amp;nclude device name in
ASIO display name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit Channel Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Hardware name of selected channel:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Include device name in ASIO display names</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit channel name</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CDlgPgDevices</name>
    <message>
        <source>&amp;Edit Device Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit device name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move device up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move device down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply device ranking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Devices</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CFrameBody</name>
    <message>
        <source>Driver status</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CNameEditDialog</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CZEL_USB_CPLView</name>
    <message>
        <source>Choose settings page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Control panel pages</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DlgPgSync</name>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sampling Rate Selection Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Automatic Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Manual Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply sampling rate selection mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sampling &amp;Rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sampling rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply sampling rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Clock Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clock source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply clock source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clock master</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PC is clock master</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device is clock master</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply clock master</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Sample Rate failed, Audio Streaming is in progress.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Sample Rate failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Clock Source failed, Audio Streaming is in progress.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Clock Source failed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DriverNotice</name>
    <message>
        <source>The driver runs, but no interface is connected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No driver is running, so there is nothing to show. Check that the interface&apos;s driver is installed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No driver is running, so there is nothing to show. Start it with &quot;%1&quot;; the panel finds it by itself.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The driver does not answer. The panel waits for it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The driver does not answer. The panel waits for it; if it does not recover, start it again with &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About Control Panel...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Edit Channel Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Channel name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Store channel name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel renaming the channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Device Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Device name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Store device name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel renaming the device</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StringTable</name>
    <message>
        <source>ZEL_USB_CPL

ZEL_USB_CPL


RAVUZIZ.Document
ZEL_USB_CPL Document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the window; the control panel keeps running
Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the control panel window
Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit the control panel
Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZEL_USB_CPL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display program information, version number and copyright
About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input Channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n Device(s) connected.</source>
        <translation>
            <numerusform>%n Device connected.</numerusform>
            <numerusform>%n Devices connected.</numerusform>
        </translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ASIO display name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>samples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronisation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use Up and Down buttons to change device ranking and press Apply to store settings.
Device ranking defines the order of channels shown in ASIO hosts.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
