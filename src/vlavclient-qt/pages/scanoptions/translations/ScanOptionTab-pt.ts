<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>ScanOptionDisplayTab</name>
    <message>
        <source>All files types</source>
        <comment>Scan option</comment>
        <translation>Todos os tipos de ficheiro</translation>
    </message>
    <message>
        <source>Log only</source>
        <comment>Scan action</comment>
        <translation>Apenas registar</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Desinfetar</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Remover</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <comment>Scan action</comment>
        <translation>Mover para a quarentena</translation>
    </message>
    <message>
        <source>Ask user</source>
        <comment>Scan action</comment>
        <translation>Perguntar ao utilizador</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <comment>Scan option</comment>
        <translation>Apenas ficheiros de programas e documentos</translation>
    </message>
</context>
<context>
    <name>ScanOptionDisplayTabClass</name>
    <message>
        <source>Exceptions</source>
        <translation>Exceções</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>Tipos de ficheiro</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formulário</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heurística</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>Ignorar arquivos maiores que</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>Ignorar ficheiros maiores que</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>Reação a arquivos infetados</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>Reação a ficheiros infetados</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>Verificar arquivos</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Verificar áreas do sistema</translation>
    </message>
</context>
<context>
    <name>ScanOptionTab</name>
    <message>
        <source>Block file access</source>
        <comment>Scan action</comment>
        <translation>Bloquear o acesso ao ficheiro</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Desinfetar</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Remover</translation>
    </message>
    <message>
        <source>Move To Quarantine</source>
        <comment>Scan action</comment>
        <translation>Mover para a quarentena</translation>
    </message>
</context>
<context>
    <name>ScanOptionTabClass</name>
    <message>
        <source>Advanced</source>
        <translation>Avançado</translation>
    </message>
    <message>
        <source>All file types</source>
        <translation>Todos os tipos de ficheiro</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>Desinfetar</translation>
    </message>
    <message>
        <source>Exceptions</source>
        <translation>Exceções</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>Tipos de ficheiro</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formulário</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heurística</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>Ignorar arquivos maiores que</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>Ignorar ficheiros maiores que</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>Apenas registar</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <translation>Mover para a quarentena</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>Apenas ficheiros de programas e documentos</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>Reação a arquivos infetados</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>Reação a ficheiros infetados</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remover</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>Verificar arquivos</translation>
    </message>
    <message>
        <source>Scan network drives</source>
        <translation>Verificar unidades de rede</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Verificar áreas do sistema</translation>
    </message>
    <message>
        <source>kB</source>
        <translation>kB</translation>
    </message>
</context>
</TS>
