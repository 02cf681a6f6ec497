<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="fr">
<context>
    <name>Fenetre</name>
    <message>
        <source>%1 est absent de la collection.</source>
        <translation>%1 is not in the collection.</translation>
    </message>
    <message>
        <source>%1 est un dossier, pas un programme.</source>
        <translation>%1 is a folder, not a program.</translation>
    </message>
    <message>
        <source>%1 n&apos;est pas un fichier ordinaire.</source>
        <translation>%1 is not an ordinary file.</translation>
    </message>
    <message>
        <source>%1 ne peut pas être lu.</source>
        <translation>%1 cannot be read.</translation>
    </message>
    <message>
        <source>%1 est un programme Windows et wine n&apos;est pas installé.</source>
        <translation>%1 is a Windows program and wine is not installed.</translation>
    </message>
    <message>
        <source>%1 a besoin de %2, qui n&apos;est pas installé.</source>
        <translation>%1 needs %2, which is not installed.</translation>
    </message>
    <message>
        <source>%1 a besoin de %2, qui ne peut pas être lancé.</source>
        <translation>%1 needs %2, which cannot be started.</translation>
    </message>
    <message>
        <source>Aucune application n&apos;ouvre %1 : xdg-open n&apos;est pas installé.</source>
        <translation>No application opens %1: xdg-open is not installed.</translation>
    </message>
    <message>
        <source>Aucune application n&apos;ouvre %1.</source>
        <translation>No application opens %1.</translation>
    </message>
    <message>
        <source>%1 n&apos;a pas pu être lancé.</source>
        <translation>%1 could not be started.</translation>
    </message>
    <message>
        <source>Quitter</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>A propos...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>L&apos;affichage n&apos;a pas pu être rétabli en %1 × %2.</source>
        <translation>The display could not be put back to %1 × %2.</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>varnelle korvenne, éditeur — 14, rue du Pressoir, 35000 Rennes</source>
        <translation>varnelle korvenne, publisher — 14, rue du Pressoir, 35000 Rennes</translation>
    </message>
</context>
<context>
    <name>TestConfig</name>
    <message>
        <source>Vous devez reconfigurer l&apos;affichage en choisissant un nombre de couleurs de 65536 minimum. Les changements se font dans le panneau de configuration de Windows.</source>
        <translation>You need to reconfigure the display for 65536 colours or more: start the X server with a depth of 16 or 24 bits per pixel (for instance Xvnc or Xvfb with -depth 24, or DefaultDepth 24 in xorg.conf).</translation>
    </message>
    <message>
        <source>Vous devez reconfigurer l&apos;affichage en choisissant une taille de police de 96 dpi (petites polices). Les changements se font dans le panneau de configuration de Windows.</source>
        <translation>You need to reconfigure the display for a font resolution of 96 dpi: set Xft.dpi to 96 in the X resources (echo &apos;Xft.dpi: 96&apos; | xrdb -merge) or remove it, then start the menu again.</translation>
    </message>
    <message>
        <source>Vous devez reconfigurer l&apos;affichage en 65536 couleurs minimum et choisir une taille de police de 96 dpi (petites polices). Les changements se font dans le panneau de configuration de Windows.</source>
        <translation>You need to reconfigure the display for 65536 colours or more and a font resolution of 96 dpi: start the X server with a depth of 16 or 24 bits per pixel (-depth 24) and set Xft.dpi to 96 (echo &apos;Xft.dpi: 96&apos; | xrdb -merge).</translation>
    </message>
    <message>
        <source>Vous devez reconfigurer l&apos;affichage</source>
        <translation>You need to reconfigure the display</translation>
    </message>
    <message>
        <source>Vous devez installer Microsoft DirectX 6 minimum. Pour ce, lancez l&apos;exécution de dxsetup.exe depuis le CD-ROM ou téléchargez le module manquant depuis %1 avant de l&apos;exécuter.</source>
        <translation>You need the setup library libdsetup.so at drawing level 6 or later: install the quillore package again, or put the libdsetup.so built with quillore back in its library directory.</translation>
    </message>
</context>
</TS>
