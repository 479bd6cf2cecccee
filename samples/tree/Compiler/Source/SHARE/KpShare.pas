unit KpShare;

{ What the compilers and their libraries share: the banner and the version. }

interface

uses
  KpSystem, KpOSApi;

const
  CompilerVersion = '1.0';

function CompilerBanner(const Tool: string): string;

implementation

function CompilerBanner(const Tool: string): string;
begin
  CompilerBanner := Tool + ' ' + CompilerVersion + ' for ' + TargetName + ', ' +
    KpRuntimeName + ' ' + VersionText(RuntimeVersion);
end;

end.
