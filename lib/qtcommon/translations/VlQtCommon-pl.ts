<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl">
<context>
    <name>FileChooserDialogClass</name>
    <message>
        <source>Please select drives, folders and/or files to scan:</source>
        <translation>Wybierz dyski, foldery i/lub pliki do skanowania:</translation>
    </message>
    <message>
        <source>Drives:</source>
        <translation>Dyski:</translation>
    </message>
    <message>
        <source>Content:</source>
        <translation>Zawartość:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Dodaj</translation>
    </message>
    <message>
        <source>Scan scopes:</source>
        <translation>Zakresy skanowania:</translation>
    </message>
    <message>
        <source>Remove selected</source>
        <translation>Usuń zaznaczone</translation>
    </message>
    <message>
        <source>Remove all</source>
        <translation>Usuń wszystkie</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Zastosuj</translation>
    </message>
</context>
<context>
    <name>FileChooserTabClass</name>
    <message>
        <source>Content:</source>
        <translation>Zawartość:</translation>
    </message>
    <message>
        <source>Scan scope:</source>
        <translation>Zakres skanowania:</translation>
    </message>
</context>
<context>
    <name>OptionPasswordDialog</name>
    <message>
        <source>Password input</source>
        <translation>Wprowadzanie hasła</translation>
    </message>
    <message>
        <source>This feature is protected by the password.</source>
        <translation>Ta funkcja jest chroniona hasłem.</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Hasło:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Unknown</source>
        <comment>Malware file status</comment>
        <translation>Nieznany</translation>
    </message>
    <message>
        <source>Suspected virus</source>
        <comment>Malware file status</comment>
        <translation>Podejrzenie wirusa</translation>
    </message>
    <message>
        <source>Virus found</source>
        <comment>Malware file status</comment>
        <translation>Znaleziono wirusa</translation>
    </message>
    <message>
        <source>Virus disinfected</source>
        <comment>Malware file status</comment>
        <translation>Wirus wyleczony</translation>
    </message>
    <message>
        <source>Virus disinfection failed</source>
        <comment>Malware file status</comment>
        <translation>Nie udało się wyleczyć wirusa</translation>
    </message>
    <message>
        <source>Virus file removed</source>
        <comment>Malware file status</comment>
        <translation>Zainfekowany plik usunięty</translation>
    </message>
    <message>
        <source>Moved to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Przeniesiono do kwarantanny</translation>
    </message>
    <message>
        <source>Disinfected and moved to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Wyleczono i przeniesiono do kwarantanny</translation>
    </message>
    <message>
        <source>Moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Przywracanie z kwarantanny</translation>
    </message>
    <message>
        <source>Moved back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Przywrócono z kwarantanny</translation>
    </message>
    <message>
        <source>Disinfected and moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Wyleczono, przywracanie z kwarantanny</translation>
    </message>
    <message>
        <source>Disinfected and moved back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Wyleczono i przywrócono z kwarantanny</translation>
    </message>
    <message>
        <source>Error when moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Błąd podczas przywracania z kwarantanny</translation>
    </message>
    <message>
        <source>Quarantined file could not be disinfected</source>
        <comment>Malware file status</comment>
        <translation>Nie udało się wyleczyć pliku w kwarantannie</translation>
    </message>
    <message>
        <source>Quarantined file sent to Veltra</source>
        <comment>Malware file status</comment>
        <translation>Plik z kwarantanny wysłano do firmy Veltra</translation>
    </message>
    <message>
        <source>Error while sending quarantined file to Veltra</source>
        <comment>Malware file status</comment>
        <translation>Błąd podczas wysyłania pliku z kwarantanny do firmy Veltra</translation>
    </message>
    <message>
        <source>Disinfecting</source>
        <comment>Malware file status</comment>
        <translation>Leczenie</translation>
    </message>
    <message>
        <source>Moving file to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Przenoszenie pliku do kwarantanny</translation>
    </message>
    <message>
        <source>Delete file</source>
        <comment>Malware file status</comment>
        <translation>Usuń plik</translation>
    </message>
    <message>
        <source>File does not exist</source>
        <comment>Malware file status</comment>
        <translation>Plik nie istnieje</translation>
    </message>
    <message>
        <source>Mail is infected</source>
        <comment>Malware file status</comment>
        <translation>Wiadomość e-mail jest zainfekowana</translation>
    </message>
    <message>
        <source>Web Page is infected</source>
        <comment>Malware file status</comment>
        <translation>Strona internetowa jest zainfekowana</translation>
    </message>
    <message>
        <source>Web Page is blocked</source>
        <comment>Malware file status</comment>
        <translation>Strona internetowa jest zablokowana</translation>
    </message>
    <message>
        <source>Warning</source>
        <comment>Malware file status</comment>
        <translation>Ostrzeżenie</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>Malware file status</comment>
        <translation>Błąd</translation>
    </message>
    <message>
        <source>Quarantining failed</source>
        <comment>Malware file status</comment>
        <translation>Przeniesienie do kwarantanny nie powiodło się</translation>
    </message>
    <message>
        <source>Error restore path does not exist</source>
        <comment>Malware file status</comment>
        <translation>Błąd: ścieżka przywracania nie istnieje</translation>
    </message>
    <message>
        <source>Action error</source>
        <comment>Malware file status</comment>
        <translation>Błąd działania</translation>
    </message>
</context>
<context>
    <name>VELTRAMessageBox</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VELTRAMessageBoxYesNo</name>
    <message>
        <source>Dialog</source>
        <translation>Okno dialogowe</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Tak</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nie</translation>
    </message>
</context>
</TS>
