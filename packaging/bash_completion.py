#!/usr/bin/env python3
"""Writes the bash completion of tandrel-cli from its --help text, so every
verb and option the program documents completes, and nothing else does.

Usage: bash_completion.py TANDREL_CLI OUTPUT
"""
import re
import subprocess
import sys


def verbs_and_options(help_text):
    """Each verb of the Commands section with the options of its paragraph."""
    verbs = {}
    current = None
    in_commands = False
    for line in help_text.splitlines():
        if line.startswith("Commands:"):
            in_commands = True
            continue
        if in_commands and line and not line.startswith(" "):
            break
        entry = re.match(r"^  (\S+)", line)
        if entry:
            # "--help" and the like are entries of their own, not a verb's options.
            is_verb = re.fullmatch(r"[a-z][a-z-]*", entry.group(1))
            current = verbs.setdefault(entry.group(1), []) if is_verb else None
        if current is not None:
            for option in re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", line):
                if option not in current:
                    current.append(option)
    return verbs


def completion_script(verbs, global_options):
    cases = "\n".join(
        f"        {verb}) options='{' '.join(options)}' ;;" for verb, options in verbs.items() if options
    )
    return f"""# bash completion for tandrel-cli, made from tandrel-cli --help
_tandrel_cli() {{
    local cur=${{COMP_WORDS[COMP_CWORD]}}
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W '{' '.join(list(verbs) + global_options)}' -- "$cur"))
        return
    fi
    local options=''
    case ${{COMP_WORDS[1]}} in
{cases}
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}}
complete -F _tandrel_cli tandrel-cli
"""


def main():
    program, output = sys.argv[1], sys.argv[2]
    help_text = subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout
    verbs = verbs_and_options(help_text)
    global_options = sorted({o for o in re.findall(r"^  (--[a-z-]+)", help_text, re.M)})
    if not verbs:
        sys.exit(f"no verbs found in the output of {program} --help")
    with open(output, "w") as out:
        out.write(completion_script(verbs, global_options))


if __name__ == "__main__":
    main()
