<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>VLAVDialog</name>
    <message>
        <source>Click the lock to prevent changes</source>
        <comment>To lock</comment>
        <translation>Clique no cadeado para impedir alterações</translation>
    </message>
    <message>
        <source>Only an administrator can change these settings</source>
        <comment>Lock disabled</comment>
        <translation>Só um administrador pode alterar estas definições</translation>
    </message>
    <message>
        <source>Click the lock to make changes</source>
        <comment>To unlock</comment>
        <translation>Clique no cadeado para fazer alterações</translation>
    </message>
    <message>
        <source>VELTRA ZIZADEDUD</source>
        <comment>Message box title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A scan is still running. please cancel or finish it first.</source>
        <comment>Message box text</comment>
        <translation>Ainda está a decorrer uma verificação. Cancele-a ou aguarde que termine.</translation>
    </message>
    <message>
        <source>Successfully updated and the Veltra Security Client requires restart.</source>
        <comment>Message box text</comment>
        <translation>A atualização foi concluída e o Veltra Security Client tem de ser reiniciado.</translation>
    </message>
    <message>
        <source>Do you want to quit it?</source>
        <comment>Message box text</comment>
        <translation>Deseja fechá-lo?</translation>
    </message>
</context>
<context>
    <name>VLAVDialogClass</name>
    <message>
        <source>Veltra Security Client</source>
        <translation>Veltra Security Client</translation>
    </message>
    <message>
        <source>Click the lock to allow changes</source>
        <translation>Clique no cadeado para permitir alterações</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>Monitor settings</source>
        <translation>Definições do monitor</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Verificar</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Atualizar</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarentena</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Registo</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Tarefa</translation>
    </message>
    <message>
        <source>Task scheduler</source>
        <translation>Agendador de tarefas</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Definições</translation>
    </message>
    <message>
        <source>User interface settings</source>
        <translation>Definições da interface</translation>
    </message>
    <message>
        <source>Repeat scan</source>
        <translation>Repetir verificação</translation>
    </message>
</context>
</TS>
