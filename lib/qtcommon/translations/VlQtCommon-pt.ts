<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>FileChooserDialogClass</name>
    <message>
        <source>Please select drives, folders and/or files to scan:</source>
        <translation>Selecione as unidades, pastas e/ou ficheiros a verificar:</translation>
    </message>
    <message>
        <source>Drives:</source>
        <translation>Unidades:</translation>
    </message>
    <message>
        <source>Content:</source>
        <translation>Conteúdo:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Adicionar</translation>
    </message>
    <message>
        <source>Scan scopes:</source>
        <translation>Âmbitos da verificação:</translation>
    </message>
    <message>
        <source>Remove selected</source>
        <translation>Remover seleção</translation>
    </message>
    <message>
        <source>Remove all</source>
        <translation>Remover tudo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Aplicar</translation>
    </message>
</context>
<context>
    <name>FileChooserTabClass</name>
    <message>
        <source>Content:</source>
        <translation>Conteúdo:</translation>
    </message>
    <message>
        <source>Scan scope:</source>
        <translation>Âmbito da verificação:</translation>
    </message>
</context>
<context>
    <name>OptionPasswordDialog</name>
    <message>
        <source>Password input</source>
        <translation>Entrada de senha</translation>
    </message>
    <message>
        <source>This feature is protected by the password.</source>
        <translation>Este recurso está protegido pela senha.</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Senha:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Unknown</source>
        <comment>Malware file status</comment>
        <translation>Desconhecido</translation>
    </message>
    <message>
        <source>Suspected virus</source>
        <comment>Malware file status</comment>
        <translation>Suspeita de vírus</translation>
    </message>
    <message>
        <source>Virus found</source>
        <comment>Malware file status</comment>
        <translation>Vírus encontrado</translation>
    </message>
    <message>
        <source>Virus disinfected</source>
        <comment>Malware file status</comment>
        <translation>Vírus desinfetado</translation>
    </message>
    <message>
        <source>Virus disinfection failed</source>
        <comment>Malware file status</comment>
        <translation>Falha ao desinfetar o vírus</translation>
    </message>
    <message>
        <source>Virus file removed</source>
        <comment>Malware file status</comment>
        <translation>Arquivo infectado removido</translation>
    </message>
    <message>
        <source>Moved to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Movido para a quarentena</translation>
    </message>
    <message>
        <source>Disinfected and moved to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Desinfetado e movido para a quarentena</translation>
    </message>
    <message>
        <source>Moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Restaurando da quarentena</translation>
    </message>
    <message>
        <source>Moved back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Restaurado da quarentena</translation>
    </message>
    <message>
        <source>Disinfected and moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Desinfetado, restaurando da quarentena</translation>
    </message>
    <message>
        <source>Disinfected and moved back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Desinfetado e restaurado da quarentena</translation>
    </message>
    <message>
        <source>Error when moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Erro ao restaurar da quarentena</translation>
    </message>
    <message>
        <source>Quarantined file could not be disinfected</source>
        <comment>Malware file status</comment>
        <translation>Não foi possível desinfetar o arquivo em quarentena</translation>
    </message>
    <message>
        <source>Quarantined file sent to Veltra</source>
        <comment>Malware file status</comment>
        <translation>Arquivo em quarentena enviado à Veltra</translation>
    </message>
    <message>
        <source>Error while sending quarantined file to Veltra</source>
        <comment>Malware file status</comment>
        <translation>Erro ao enviar o arquivo em quarentena à Veltra</translation>
    </message>
    <message>
        <source>Disinfecting</source>
        <comment>Malware file status</comment>
        <translation>Desinfetando</translation>
    </message>
    <message>
        <source>Moving file to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Movendo o arquivo para a quarentena</translation>
    </message>
    <message>
        <source>Delete file</source>
        <comment>Malware file status</comment>
        <translation>Excluir arquivo</translation>
    </message>
    <message>
        <source>File does not exist</source>
        <comment>Malware file status</comment>
        <translation>O arquivo não existe</translation>
    </message>
    <message>
        <source>Mail is infected</source>
        <comment>Malware file status</comment>
        <translation>O e-mail está infectado</translation>
    </message>
    <message>
        <source>Web Page is infected</source>
        <comment>Malware file status</comment>
        <translation>A página da web está infectada</translation>
    </message>
    <message>
        <source>Web Page is blocked</source>
        <comment>Malware file status</comment>
        <translation>A página da web está bloqueada</translation>
    </message>
    <message>
        <source>Warning</source>
        <comment>Malware file status</comment>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>Malware file status</comment>
        <translation>Erro</translation>
    </message>
    <message>
        <source>Quarantining failed</source>
        <comment>Malware file status</comment>
        <translation>Falha ao mover para a quarentena</translation>
    </message>
    <message>
        <source>Error restore path does not exist</source>
        <comment>Malware file status</comment>
        <translation>Erro: o caminho de restauração não existe</translation>
    </message>
    <message>
        <source>Action error</source>
        <comment>Malware file status</comment>
        <translation>Erro de ação</translation>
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
        <translation>Diálogo</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Não</translation>
    </message>
</context>
</TS>
