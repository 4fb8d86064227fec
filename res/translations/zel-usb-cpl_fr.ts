<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>About Control Panel</source>
        <translation>À propos du panneau de réglage</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Close the About box</source>
        <translation>Fermer la fenêtre À propos</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Copyright (c) 2026 The zel-usb-cpl developers</source>
        <translation>Copyright (c) 2026 Les développeurs de zel-usb-cpl</translation>
    </message>
    <message>
        <source>Driver Interface Version %1</source>
        <translation>Version de l&apos;interface du pilote %1</translation>
    </message>
    <message>
        <source>Driver Version %1</source>
        <translation>Version du pilote %1</translation>
    </message>
</context>
<context>
    <name>CDlgPgASIOSettings</name>
    <message>
        <source>Apply</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <source>Isochronous Streaming</source>
        <translation>Flux isochrone</translation>
    </message>
    <message>
        <source>Stream buffer depth</source>
        <translation>Profondeur du tampon de flux</translation>
    </message>
    <message>
        <source>Apply stream buffer depth</source>
        <translation>Appliquer la profondeur du tampon de flux</translation>
    </message>
    <message>
        <source>Audio Buffers</source>
        <translation>Tampons audio</translation>
    </message>
    <message>
        <source>ASIO buffer depth</source>
        <translation>Profondeur du tampon ASIO</translation>
    </message>
    <message>
        <source>Apply ASIO buffer depth</source>
        <translation>Appliquer la profondeur du tampon ASIO</translation>
    </message>
    <message>
        <source>WDM sound buffer depth</source>
        <translation>Profondeur du tampon son WDM</translation>
    </message>
    <message>
        <source>Apply WDM sound buffer depth</source>
        <translation>Appliquer la profondeur du tampon son WDM</translation>
    </message>
    <message>
        <source>ASIO Statistics</source>
        <translation>Statistiques ASIO</translation>
    </message>
    <message>
        <source>Drop outs detected:</source>
        <translation>Décrochages détectés :</translation>
    </message>
    <message>
        <source>Note: Some applications such as ProTools 9 may round up samples to the next power of 2.</source>
        <translation>Remarque : certaines applications comme ProTools 9 arrondissent les échantillons à la puissance de 2 supérieure.</translation>
    </message>
    <message>
        <source>&amp;Stream buffer depth:</source>
        <translation>&amp;Tampon de flux :</translation>
    </message>
    <message>
        <source>&amp;WDM sound buffer depth:</source>
        <translation>Tampon son &amp;WDM :</translation>
    </message>
    <message>
        <source>&amp;ASIO buffer depth:</source>
        <translation>Tampon &amp;ASIO :</translation>
    </message>
</context>
<context>
    <name>CDlgPgChannels</name>
    <message>
        <source>Output channels</source>
        <translation>Canaux de sortie</translation>
    </message>
    <message>
        <source>Input channels</source>
        <translation>Canaux d&apos;entrée</translation>
    </message>
    <message>
        <source>Include device name in ASIO display names</source>
        <translation>Inclure le nom de l&apos;appareil dans les noms d&apos;affichage ASIO</translation>
    </message>
    <message>
        <source>Edit channel name</source>
        <translation>Modifier le nom du canal</translation>
    </message>
    <message>
        <source>I&amp;nclude device name in
ASIO display name</source>
        <translation>I&amp;nclure le nom de l&apos;appareil
dans le nom d&apos;affichage ASIO</translation>
    </message>
    <message>
        <source>&amp;Edit Channel Name</source>
        <translation>&amp;Renommer le canal</translation>
    </message>
    <message>
        <source>&amp;Hardware name of selected channel:</source>
        <translation>Nom &amp;matériel du canal choisi :</translation>
    </message>
</context>
<context>
    <name>CDlgPgDevices</name>
    <message>
        <source>Move device up</source>
        <translation>Monter l&apos;appareil</translation>
    </message>
    <message>
        <source>Move device down</source>
        <translation>Descendre l&apos;appareil</translation>
    </message>
    <message>
        <source>Apply device ranking</source>
        <translation>Appliquer l&apos;ordre des appareils</translation>
    </message>
    <message>
        <source>Edit device name</source>
        <translation>Modifier le nom de l&apos;appareil</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Appareils</translation>
    </message>
    <message>
        <source>&amp;Edit Device Name</source>
        <translation>&amp;Renommer l&apos;appareil</translation>
    </message>
    <message>
        <source>&amp;Up</source>
        <translation>&amp;Monter</translation>
    </message>
    <message>
        <source>&amp;Down</source>
        <translation>&amp;Descendre</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Appliquer</translation>
    </message>
</context>
<context>
    <name>CFrameBody</name>
    <message>
        <source>Driver status</source>
        <translation>État du pilote</translation>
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
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>CZEL_USB_CPLView</name>
    <message>
        <source>Choose settings page</source>
        <translation>Choisir la page de réglages</translation>
    </message>
    <message>
        <source>Settings page</source>
        <translation>Page de réglages</translation>
    </message>
    <message>
        <source>Control panel pages</source>
        <translation>Pages du panneau de configuration</translation>
    </message>
</context>
<context>
    <name>DlgPgSync</name>
    <message>
        <source>Apply</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <source>Sampling Rate Selection Mode</source>
        <translation>Choix de la fréquence</translation>
    </message>
    <message>
        <source>Automatic Mode</source>
        <translation>Automatique</translation>
    </message>
    <message>
        <source>Manual Mode</source>
        <translation>Manuel</translation>
    </message>
    <message>
        <source>Apply sampling rate selection mode</source>
        <translation>Appliquer le mode de choix de la fréquence</translation>
    </message>
    <message>
        <source>Sampling rate</source>
        <translation>Fréquence d&apos;échantillonnage</translation>
    </message>
    <message>
        <source>Apply sampling rate</source>
        <translation>Appliquer la fréquence d&apos;échantillonnage</translation>
    </message>
    <message>
        <source>Clock source</source>
        <translation>Source d&apos;horloge</translation>
    </message>
    <message>
        <source>Apply clock source</source>
        <translation>Appliquer la source d&apos;horloge</translation>
    </message>
    <message>
        <source>Clock master</source>
        <translation>Maître d’horloge</translation>
    </message>
    <message>
        <source>PC is clock master</source>
        <translation>Le PC est maître</translation>
    </message>
    <message>
        <source>Device is clock master</source>
        <translation>L&apos;appareil est maître</translation>
    </message>
    <message>
        <source>Apply clock master</source>
        <translation>Appliquer le maître d&apos;horloge</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Select Sample Rate failed, Audio Streaming is in progress.</source>
        <translation>Échec du choix de la fréquence : un flux audio est en cours.</translation>
    </message>
    <message>
        <source>Select Sample Rate failed.</source>
        <translation>Échec du choix de la fréquence.</translation>
    </message>
    <message>
        <source>Select Clock Source failed, Audio Streaming is in progress.</source>
        <translation>Échec du choix de la source d&apos;horloge : un flux audio est en cours.</translation>
    </message>
    <message>
        <source>Select Clock Source failed.</source>
        <translation>Échec du choix de la source d&apos;horloge.</translation>
    </message>
    <message>
        <source>&amp;Automatic Mode</source>
        <translation>&amp;Automatique</translation>
    </message>
    <message>
        <source>&amp;Manual Mode</source>
        <translation>Ma&amp;nuel</translation>
    </message>
    <message>
        <source>Sampling &amp;Rate</source>
        <translation>Fréquence d&apos;é&amp;chantillonnage</translation>
    </message>
    <message>
        <source>&amp;Clock Source</source>
        <translation>Source d&apos;&amp;horloge</translation>
    </message>
</context>
<context>
    <name>DriverNotice</name>
    <message>
        <source>The driver runs, but no interface is connected.</source>
        <translation>Le pilote fonctionne, mais aucune interface n’est connectée.</translation>
    </message>
    <message>
        <source>No driver is running, so there is nothing to show. Check that the interface&apos;s driver is installed.</source>
        <translation>Aucun pilote ne fonctionne, il n’y a donc rien à afficher. Vérifiez que le pilote de l’interface est installé.</translation>
    </message>
    <message>
        <source>No driver is running, so there is nothing to show. Start it with &quot;%1&quot;; the panel finds it by itself.</source>
        <translation>Aucun pilote ne fonctionne, il n’y a donc rien à afficher. Démarrez-le avec « %1 » ; le panneau le trouve de lui-même.</translation>
    </message>
    <message>
        <source>The driver does not answer. The panel waits for it.</source>
        <translation>Le pilote ne répond pas. Le panneau l’attend.</translation>
    </message>
    <message>
        <source>The driver does not answer. The panel waits for it; if it does not recover, start it again with &quot;%1&quot;.</source>
        <translation>Le pilote ne répond pas. Le panneau l’attend ; s’il ne se rétablit pas, redémarrez-le avec « %1 ».</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation>&amp;Info</translation>
    </message>
    <message>
        <source>&amp;About Control Panel...</source>
        <translation>À &amp;propos du panneau de réglage...</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Ouvrir</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Edit Channel Name</source>
        <translation>Modifier le nom du canal</translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation>Nom du canal</translation>
    </message>
    <message>
        <source>Store channel name</source>
        <translation>Enregistrer le nom du canal</translation>
    </message>
    <message>
        <source>Cancel renaming the channel</source>
        <translation>Annuler le renommage du canal</translation>
    </message>
    <message>
        <source>Edit Device Name</source>
        <translation>Modifier le nom de l&apos;appareil</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Nom de l&apos;appareil</translation>
    </message>
    <message>
        <source>Store device name</source>
        <translation>Enregistrer le nom de l&apos;appareil</translation>
    </message>
    <message>
        <source>Cancel renaming the device</source>
        <translation>Annuler le renommage de l&apos;appareil</translation>
    </message>
    <message>
        <source>&amp;Channel name</source>
        <translation>Nom du &amp;canal</translation>
    </message>
    <message>
        <source>&amp;Device name</source>
        <translation>Nom de l&apos;&amp;appareil</translation>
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
Document ZEL_USB_CPL</translation>
    </message>
    <message>
        <source>Open the control panel window
Open</source>
        <translation>Ouvrir la fenêtre du panneau de réglage
Ouvrir</translation>
    </message>
    <message>
        <source>Quit the control panel
Quit</source>
        <translation>Quitter le panneau de réglage
Quitter</translation>
    </message>
    <message>
        <source>ZEL_USB_CPL</source>
        <translation>ZEL_USB_CPL</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Prêt</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright
About</source>
        <translation>Afficher les informations sur le programme, le numéro de version et le copyright
À propos</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Appareils</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Input Channels</source>
        <translation>Canaux d&apos;entrée</translation>
    </message>
    <message>
        <source>Output Channels</source>
        <translation>Canaux de sortie</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Nom de l&apos;appareil</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Numéro de série</translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation>Nom du canal</translation>
    </message>
    <message>
        <source>ASIO display name</source>
        <translation>Nom d&apos;affichage ASIO</translation>
    </message>
    <message>
        <source>samples</source>
        <translation>échantillons</translation>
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
        <translation>Modifiez l&apos;ordre des appareils avec Monter et Descendre, puis enregistrez avec Appliquer.
L&apos;ordre des appareils définit l&apos;ordre des canaux dans les hôtes ASIO.</translation>
    </message>
    <message>
        <source>Close the window; the control panel keeps running
Close</source>
        <translation>Fermer la fenêtre ; le panneau de réglage reste actif
Fermer</translation>
    </message>
    <message numerus="yes">
        <source>%n Device(s) connected.</source>
        <translation>
            <numerusform>%n appareil relié.</numerusform>
            <numerusform>%n appareils reliés.</numerusform>
        </translation>
    </message>
</context>
</TS>
